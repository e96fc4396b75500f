#pragma once
// The program's interface to the report engine with the designer: the
// engine's own windows, the designer window, its style dialogs and the text
// and script editor.

#include "report/output/qelui.h"

#include <memory>

class TQelDesignerUi : public TQelWidgetsUi {
public:
    TQelDesignerUi();
    ~TQelDesignerUi() override;
    int Services() const override { return Designer | MemoEditor; }
    // Registers the style dialogs and the script language.
    void Installed() override;
    std::unique_ptr<TQelDesigner> NewDesigner() override;
    void EditMemo(TQelObject* object) override;

private:
    // Every designer window this object opens shares one object clipboard.
    struct Shared;
    std::unique_ptr<Shared> m_shared;
};
