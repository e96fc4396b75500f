#include "platform/widgets.h"

#include <QBoxLayout>
#include <QPushButton>

namespace plat {

QPushButton* addButton(QWidget* owner, QBoxLayout* bar, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, owner);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    bar->addWidget(b);
    return b;
}

QPushButton* addButton(QWidget* owner, QBoxLayout* bar, const char* name, const char* caption)
{
    return addButton(owner, bar, name, QString::fromUtf8(caption));
}

} // namespace plat
