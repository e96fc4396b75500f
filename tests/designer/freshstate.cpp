// Every designer test starts from the state a newly started program has:
// an empty object clipboard, no designer-wide selection or frames, the
// editor options at their defaults. Tests then pass in any order.
#include "designer/qeldesignbase.h"
#include "designer/qeleditoptions.h"

#include <gtest/gtest.h>

namespace {

class FreshDesignerState : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        ObjectClipboard().clear();
        SelectedObjectCount = 0;
        LastClickedObject = nullptr;
        GroupBoundsValid = false;
        TrackRect = SavedTrackRect = QRect();
        UndoPending = false;
        SelectionRegion = QRegion();
        ToolBarsUpdating = false;
        InspectorFillSuspended = false;
        NewObjectFontName = QString::fromUtf8("宋体");
        NewObjectFontSize = 10;
        NewObjectFontStyle = 0;
        NewObjectCharset = 0;
        QelEditorOptions().SetDefaults();
    }
};

const bool installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshDesignerState);
    return true;
}();

} // namespace
