// The program's interface to the report engine with the designer.

#include "qeldesignerui.h"

#include "qeldesignform.h"
#include "qeleditorform.h"
#include "qellanguages.h"
#include "qelstyleeditors.h"

#include <QApplication>

// Opens designer windows that copy and paste through one clipboard, held by shared pointer so that
// it lasts as long as a window using it, and edits an object's memo in a temporary editor form.
struct TQelDesignerUi::Shared {
    std::shared_ptr<TQelObjectClipboard> clipboard = std::make_shared<TQelObjectClipboard>();
};

TQelDesignerUi::TQelDesignerUi() : m_shared(std::make_unique<Shared>()) { }

TQelDesignerUi::~TQelDesignerUi() = default;

void TQelDesignerUi::Installed()
{
    QelRegisterStyleEditors();
    RegisterPascalScript();
}

std::unique_ptr<TQelDesigner> TQelDesignerUi::NewDesigner()
{
    return std::make_unique<TQelDesignForm>(nullptr, m_shared->clipboard);
}

void TQelDesignerUi::EditMemo(TQelObject* object)
{
    // A local form, so the editor is destroyed as soon as Execute returns.
    TQelEditorForm form(QApplication::activeWindow());
    form.Execute(object);
}
