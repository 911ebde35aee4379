#include "player_slider.h"

#include <QMouseEvent>

namespace editorPages {

void PlayerSlider::endPress()
{
    if (!pressed)
        return;
    interrupted = true;
    setRepeatAction(SliderNoAction);
}

void PlayerSlider::mousePressEvent(QMouseEvent* event)
{
    pressed = true;
    interrupted = false;
    QSlider::mousePressEvent(event);
    // The press starts its repeat after its first step, which may already have been interrupted.
    if (interrupted)
        setRepeatAction(SliderNoAction);
}

void PlayerSlider::mouseReleaseEvent(QMouseEvent* event)
{
    pressed = false;
    QSlider::mouseReleaseEvent(event);
}

} // namespace editorPages
