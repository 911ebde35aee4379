// The default-instance accessor of a window class.
#pragma once

#include <QPointer>

namespace ui {

// The default-instance accessor: the live window, or a new one when none is open.
template <class W>
W* defaultInstance(QPointer<W>& slot)
{
    if (!slot)
        slot = new W();
    return slot.data();
}

} // namespace ui
