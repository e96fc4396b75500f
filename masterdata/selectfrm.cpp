#include "masterdata/selectfrm.h"

#include "common/mainstate.h"
#include "platform/ui.h"

TSelectFrm* SelectFrm = nullptr;
QString TSelectFrm::SelectLastParId;
int TSelectFrm::SelectLastRow = 0;

TSelectFrm::TSelectFrm(QWidget* parent) : QDialog(parent) { setObjectName(QStringLiteral("TSelectFrm")); }
TSelectFrm::~TSelectFrm() = default;
void TSelectFrm::FormShow() { }
bool TSelectFrm::ListLevel() { return false; }
void TSelectFrm::OpenOrPick() { }
void TSelectFrm::PickCurrent() { }
void TSelectFrm::LevelUp() { }
void TSelectFrm::EscapePressed() { }
void TSelectFrm::SortBy(int) { }
void TSelectFrm::FormClose() { }
void TSelectFrm::showEvent(QShowEvent* e) { QDialog::showEvent(e); }
void TSelectFrm::keyPressEvent(QKeyEvent* e) { QDialog::keyPressEvent(e); }
void TSelectFrm::done(int r) { QDialog::done(r); }
bool TSelectFrm::AtTop() const { return true; }
int TSelectFrm::current() const { return 1; }

bool SelectRecord(const QString& kind, const QString& caption, const QString& filter, std::optional<QString> ktypeId)
{
    if (!SelectFrm) SelectFrm = new TSelectFrm;
    SelectFrm->setWindowTitle(caption);
    SelectFrm->SelectKind = kind;
    SelectFrm->SelectFilter = filter;
    if (ktypeId) SelectFrm->SelectKtypeId = *ktypeId;
    plat::ui::execModal(SelectFrm);
    return !MainFrm->SelectResult[15].isEmpty();
}
