// A splitter with a 1-pixel line for a handle that turns into a bar of the brand focus colour
// while the mouse is over it.
#pragma once

#include <QSplitter>
#include <QSplitterHandle>

namespace quorvex::app::ui {

class StyledSplitterHandle : public QSplitterHandle {
    Q_OBJECT
public:
    StyledSplitterHandle(Qt::Orientation orientation, QSplitter* parent);
    ~StyledSplitterHandle() override;

    bool isHovered() const { return hovered; }

protected:
    bool event(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHovered(bool value);

    bool hovered = false;
};

class StyledSplitter : public QSplitter {
    Q_OBJECT
public:
    explicit StyledSplitter(QWidget* parent = nullptr);
    explicit StyledSplitter(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    QSplitterHandle* createHandle() override;
};

}  // namespace quorvex::app::ui
