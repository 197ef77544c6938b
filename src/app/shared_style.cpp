// The shared-icon style: every MDI frame asks the style for its menu icon
// and the icons of its system menu as it is made, and the toolkit's styles
// load them from their image files anew each time (15 KB or more of pixmaps
// a window). Icons asked for without a style option depend on the standard
// pixmap and the application's layout direction alone, so one copy of each
// serves all.
#include "app/shared_style.h"

#include <QApplication>
#include <QHash>
#include <QIcon>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QThreadPool>
#include <QWidget>

namespace {

class SharedIconStyle : public QProxyStyle {
public:
    explicit SharedIconStyle(QStyle* base) : QProxyStyle(base) {}

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override
    {
        if (option)
            return QProxyStyle::standardIcon(which, option, widget);
        // Without an option the toolkit's styles turn icons by the
        // application's direction, not the widget's.
        const bool rtl = QApplication::isRightToLeft();
        const int key = static_cast<int>(which) * 2 + (rtl ? 1 : 0);
        auto it = icons_.constFind(key);
        if (it != icons_.constEnd())
            return *it;
        QIcon icon = QProxyStyle::standardIcon(which, option, widget);
        icons_.insert(key, icon);
        return icon;
    }

private:
    mutable QHash<int, QIcon> icons_;
};

}  // namespace

QStyle* app_share_style_icons()
{
    if (!qApp)
        return nullptr;
    QStyle* current = QApplication::style();
    if (dynamic_cast<SharedIconStyle*>(current))
        return current;
    // A fresh copy of the style in use goes underneath (null: the desktop's).
    QStyle* base = current ? QStyleFactory::create(current->name()) : nullptr;
    QApplication::setStyle(new SharedIconStyle(base));
    return QApplication::style();
}

void app_limit_paint_workers()
{
    QThreadPool::globalInstance()->setMaxThreadCount(1);
}
