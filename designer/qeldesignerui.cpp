// The program's interface to the report engine with the designer.

#include "qeldesignerui.h"

#include "qeldesignform.h"
#include "qeleditorform.h"
#include "qellanguages.h"
#include "qelstyleeditors.h"

#include <QApplication>

void TQelDesignerUi::Installed()
{
    QelRegisterStyleEditors();
    RegisterPascalScript();
}

std::unique_ptr<TQelDesigner> TQelDesignerUi::NewDesigner()
{
    return std::make_unique<TQelDesignForm>(nullptr, m_clipboard);
}

void TQelDesignerUi::EditMemo(TQelObject* object)
{
    TQelEditorForm form(QApplication::activeWindow());
    form.Execute(object);
}
