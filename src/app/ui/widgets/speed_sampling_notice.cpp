/*
 * Lets the current style draw the widget's background, because a QWidget subclass does not paint
 * the one from its style sheet unless its paintEvent asks for it.
 */
#include "app/ui/widgets/speed_sampling_notice.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace quorvex::app::ui {

SpeedSamplingNotice::SpeedSamplingNotice(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("speedSamplingNotice"));
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
}

void SpeedSamplingNotice::paintEvent(QPaintEvent* /*event*/) {
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

}  // namespace quorvex::app::ui
