// The shared-icon style: every MDI frame asks the style for its menu icon
// and the icons of its system menu as it is made, and the toolkit's styles
// load them from their image files anew each time (15 KB or more of pixmaps
// a window). Icons asked for without a style option depend on the standard
// pixmap and the application's layout direction alone, so one copy of each
// serves all.
//
// Scroll bars: every window's text area has a tall scroll bar, and most of
// them look alike (an empty range, or the slider at the end). The style's
// drawing of one is a dozen tall fills, gradients and lines; a bar drawn
// once into a picture and copied serves every bar in the same state.
#include "app/shared_style.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCache>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QThreadPool>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// The pictures of bars kept, in KB, the least recently used going first: a
// busy window's bar takes a new look with every pixel its slider shrinks by
// as its buffer fills, and those looks are not seen again; what repeats is
// the look of a new window's bar, and of a bar at rest, shown anew.
constexpr int kBarPicturesKB = 512;
// Bars larger than this (in device pixels) are drawn directly: one picture
// must not take a large share of the pictures kept.
constexpr qint64 kMaxCachedBarPixels = 64 * 1024;

// The colour the style takes for the area behind a bar: a scroll area's
// base colour where the bar sits in one, else the bar's own base colour.
QColor bar_background(const QStyleOptionSlider& option, const QWidget* widget)
{
    const QWidget* parent = widget ? widget->parentWidget() : nullptr;
    if (parent && qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()))
        return parent->parentWidget()->palette().color(QPalette::Base);
    return option.palette.color(QPalette::Base);
}

// Every colour of every group: two bars with equal palettes share a
// picture though their palettes are separate copies. False when a role
// has a gradient or texture (drawn directly then).
bool append_palette(QByteArray& key, const QPalette& palette)
{
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const QBrush& brush = palette.brush(static_cast<QPalette::ColorGroup>(group),
                                                static_cast<QPalette::ColorRole>(role));
            if (brush.style() != Qt::SolidPattern && brush.style() != Qt::NoBrush)
                return false;
            const quint64 rgba = brush.color().rgba64();
            key.append(reinterpret_cast<const char*>(&rgba), sizeof rgba);
        }
    }
    return true;
}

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

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* answer) const override
    {
        // A menu taller than the screen (a script's popup of hundreds of
        // items, a long window list) scrolls within the screen; spread into
        // columns it ran past the screen's edge, out of the pointer's reach.
        if (hint == SH_Menu_Scrollable)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, answer);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        if (control == CC_ScrollBar && drawScrollBarCopy(option, painter, widget))
            return;
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }

private:
    // Copies the bar from a picture of the base style's own drawing, made
    // once per look. False (nothing drawn) where a copy could differ from
    // drawing it: a turned or scaled painter, a painter's own clip, opacity
    // or blending, a fractional pixel ratio, a bar the style animates.
    bool drawScrollBarCopy(const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const
    {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        // The style draws a little past the bar's rectangle; only a widget
        // painting itself whole keeps that outside its own area.
        if (!bar || !widget || !painter || !painter->isActive() || painter->device() != widget
            || bar->rect != widget->rect())
            return false;
        // Upright bars only: the style's shading across a bar laid out
        // sideways, or one a pixel long, comes out a shade apart at
        // different heights in the window, so a copy could differ from the
        // drawing there. (Upright bars have shown no such drift, anywhere.)
        if (bar->orientation != Qt::Vertical)
            return false;
        const QSize size = bar->rect.size();
        const qreal ratio = widget->devicePixelRatio();
        if (size.width() < 2 || size.height() < 2 || ratio < 1 || ratio != std::floor(ratio) || ratio > 4)
            return false;
        const int scale = static_cast<int>(ratio);
        if (static_cast<qint64>(size.width()) * size.height() * scale * scale > kMaxCachedBarPixels)
            return false;
        // The picture is copied pixel to pixel: moved by whole device
        // pixels, never scaled or turned.
        const QTransform device = painter->deviceTransform();
        if (device.type() > QTransform::TxScale || device.m11() != ratio || device.m22() != ratio
            || device.dx() != std::floor(device.dx()) || device.dy() != std::floor(device.dy()))
            return false;
        if (painter->hasClipping() || painter->opacity() != 1.0
            || painter->compositionMode() != QPainter::CompositionMode_SourceOver)
            return false;
        // A bar that fades in and out follows its widget's animation.
        if (proxy()->styleHint(SH_ScrollBar_Transient, option, widget))
            return false;

        // The range, the page and the value reach the drawing through the
        // slider's place alone (and whether it sits at an end): bars whose
        // slider lands on the same pixels share a picture.
        const QRect slider = proxy()->subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
        const qint64 fields[] = {size.width(),
                                 size.height(),
                                 scale,
                                 bar->state.toInt(),
                                 bar->palette.currentColorGroup(),
                                 bar->direction,
                                 bar->subControls.toInt(),
                                 bar->activeSubControls.toInt(),
                                 bar->orientation,
                                 bar->upsideDown ? 1 : 0,
                                 slider.x(),
                                 slider.y(),
                                 slider.width(),
                                 slider.height(),
                                 bar->minimum == bar->maximum ? 1 : 0,
                                 bar->sliderPosition == bar->minimum ? 1 : 0,
                                 bar->sliderPosition == bar->maximum ? 1 : 0,
                                 painter->renderHints().toInt(),
                                 static_cast<qint64>(bar_background(*bar, widget).rgba64())};
        QByteArray key("kest-scroll-bar:");
        key.append(baseStyle() ? baseStyle()->name().toUtf8() : QByteArray());
        key.append(reinterpret_cast<const char*>(fields), sizeof fields);
        // Bars mostly share one palette: its colours are read once.
        if (bar->palette.cacheKey() != palette_key_) {
            palette_colours_.clear();
            palette_plain_ = append_palette(palette_colours_, bar->palette);
            palette_key_ = bar->palette.cacheKey();
        }
        if (!palette_plain_)
            return false;
        key.append(palette_colours_);

        QPixmap picture;
        if (const QPixmap* kept = bars_.object(key)) {
            picture = *kept;
        } else {
            QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(scale);
            image.fill(Qt::transparent);
            {
                QPainter into(&image);
                into.setRenderHints(~painter->renderHints(), false);
                into.setRenderHints(painter->renderHints(), true);
                QStyleOptionSlider at_origin(*bar);
                at_origin.rect.moveTopLeft(QPoint(0, 0));
                QProxyStyle::drawComplexControl(CC_ScrollBar, &at_origin, &into, widget);
            }
            // A bar the style covers whole is copied as it is (with no alpha
            // channel, a plain copy of rows). One with see-through pixels
            // would blend unlike the drawing: its picture keeps its alpha
            // channel as the sign to draw that look directly.
            picture = QPixmap::fromImage(opaque(image) ? image.convertToFormat(QImage::Format_RGB32) : image);
            const qint64 bytes = static_cast<qint64>(image.sizeInBytes());
            bars_.insert(key, new QPixmap(picture), static_cast<int>(std::max<qint64>(1, bytes / 1024)));
        }
        if (picture.hasAlphaChannel())
            return false;
        painter->drawPixmap(bar->rect.topLeft(), picture);
        return true;
    }

    static bool opaque(const QImage& image)
    {
        const int width = image.width();
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < width; ++x)
                if (qAlpha(line[x]) != 255)
                    return false;
        }
        return true;
    }

    mutable QHash<int, QIcon> icons_;
    mutable QCache<QByteArray, QPixmap> bars_{kBarPicturesKB};  // by look; cost in KB
    mutable qint64 palette_key_ = -1;  // the palette whose colours are below (none yet)
    mutable QByteArray palette_colours_;
    mutable bool palette_plain_ = false;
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
