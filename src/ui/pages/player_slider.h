// The Players page's skill and potential sliders.
#pragma once

#include <QSlider>

class QMouseEvent;

namespace editorPages {

// A slider whose press a message can interrupt. A press on the groove steps the value and, while the
// button stays down, repeats the step towards the pointer; a message box opened by a step takes the
// button's release, so the slider would go on stepping, and writing, by itself once the box is gone.
// endPress ends the press: nothing more happens until the next one.
class PlayerSlider : public QSlider {
public:
    using QSlider::QSlider;

    void endPress();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed = false;
    bool interrupted = false;
};

} // namespace editorPages
