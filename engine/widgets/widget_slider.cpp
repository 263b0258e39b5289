/*
 * Implements a slider made of a Qt slider, an optional number box and an optional title, plus the
 * function that creates it. realize builds the controls and ends in set_range, which on the first
 * valid range calls finish_realize to show the value and connect the signals. From then on a
 * change in either control is passed to the other, and report queues the event and stores the
 * value. last_reported and last_set stop these updates from circling: the first holds the number
 * last reported or set by program, the second the number the box was last given.
 */
#include "widgets/widget_slider.h"

#include "convert/cell_access.h"
#include "core/error.h"
#include "graphics/graphics_frame.h"
#include "widgets/widget_creation.h"
#include "widgets/widget_event_queue.h"
#include "widgets/widget_keywords.h"
#include "widgets/widget_texts.h"
#include "widgets/widget_tree.h"

#include <QBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>
#include <cstdint>

namespace tl {

namespace {

QBoxLayout* tight(QBoxLayout* layout) {
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    return layout;
}

// Anything but a scalar LONG, an undefined value included, counts as 0.
int32_t current_value(const c_data& value) {
    return value.is_scalar() && value.type() == LONG ? *static_cast<const int32_t*>(value.address()) : 0;
}

}  // namespace

c_widget_slider::c_widget_slider(int32_t new_id, int32_t new_parent_id, const s_widget_geometry& g)
    : c_widget(WIDGET_CLASS_SLIDER, 0) {
    construct(new_id, new_parent_id, g);
}

// The reversed mapping is met only by a slider whose range was refused; bounds at the ends of the
// 32-bit range would overflow in 32 bits, and a position from the old range may lie outside.
int32_t c_widget_slider::position_of(int32_t v) const {
    if (maximum >= minimum) return v;
    // The mapping is its own inverse inside the range, so it serves both value to position and
    // position to value. With minimum 10 and maximum 0, value 3 gives 7 and 7 gives 3, while 20
    // gives -10 and is clamped to 0.
    const int64_t p = int64_t(minimum) + int64_t(maximum) - int64_t(v);
    return int32_t(std::clamp<int64_t>(p, maximum, minimum));
}

void c_widget_slider::set_value(c_data& v) {
    const int32_t n = v.is_scalar() && v.type() == LONG ? *static_cast<int32_t*>(v.address()) : to_i4_strict(v, 1);
    // Setting the same number again does nothing, not even a redraw.
    if (value.is_defined() && n == current_value(value)) return;
    // Both marks are set before the controls move. For a number inside the range, the slots then
    // see it as already known and queue no event.
    last_reported = n;
    last_set = n;
    value.set_long(n);
    if (peer) show_value(n);
}

void c_widget_slider::show_value(int32_t v) {
    if (peer->slider) peer->slider->setValue(position_of(v));
    if (peer->spin) peer->spin->setValue(v);
}

// Before realize there is nothing to update, and the bounds are applied when realize calls this. A
// reversed range raises before Qt's ranges change; equal bounds are accepted.
void c_widget_slider::set_range() {
    if (!peer) return;
    if (maximum < minimum) raise_error(E_RANGE);
    // Qt pulls the position into the new range, which can report an event once the signals are
    // connected. Shrinking 0..100 to 0..50 at value 80 moves the slider to 50, and changed_slot
    // reports 50.
    peer->slider->setRange(minimum, maximum);
    if (peer->spin) peer->spin->setRange(minimum, maximum);
    if (!connected) finish_realize();
}

void c_widget_slider::set_page_step(int32_t step) {
    page_step = step;
    if (peer) peer->slider->setPageStep(step);
}

void c_widget_slider::realize() {
    if (realized != 0) return;
    realized = 1;
    peer = new c_native_slider(this, parent_qt);
    peer->slider = new QSlider(vertical ? Qt::Vertical : Qt::Horizontal, peer);
    if (!title.empty()) peer->label = new QLabel(utf8_text(title), peer);
    if (!suppress) {
        peer->spin = new QSpinBox(peer);
        // A typed number counts once it is complete (Return or leaving the box), not per digit.
        peer->spin->setKeyboardTracking(false);
    }
    // Vertical puts the title above the slider and the number box below, each centred by
    // stretches. Horizontal puts the box beside the slider and the title underneath.
    if (vertical) {
        auto* column = tight(new QVBoxLayout);
        if (peer->label) column->addWidget(peer->label);
        column->addWidget(peer->slider);
        auto* row = tight(new QHBoxLayout);
        row->addStretch();
        row->addLayout(column);
        row->addStretch();
        auto* outer = tight(new QVBoxLayout(peer));
        outer->addLayout(row);
        if (peer->spin) {
            auto* spin_row = tight(new QHBoxLayout);
            spin_row->addStretch();
            spin_row->addWidget(peer->spin);
            spin_row->addStretch();
            outer->addLayout(spin_row);
        }
    } else {
        auto* row = tight(new QHBoxLayout);
        row->addWidget(peer->slider);
        if (peer->spin) row->addWidget(peer->spin);
        auto* outer = tight(new QVBoxLayout(peer));
        outer->addLayout(row);
        if (peer->label) outer->addWidget(peer->label);
    }
    widget_apply_geometry(peer, geometry);
    peer->setEnabled(sensitive != 0);
    // Comes last because a reversed range raises here. The controls are complete by then, but
    // connected stays 0 until a later set_range succeeds.
    set_range();
}

// Realize from the value on; a slider whose range was reversed at realize gets here once a
// corrected bound makes the range valid.
void c_widget_slider::finish_realize() {
    const int32_t v = current_value(value);
    last_reported = v;
    last_set = v;
    // Shown before the signals are connected, so the starting value queues no event.
    show_value(v);
    // The span of the full 32-bit range needs 64 bits; a tenth of it fits in 32 again.
    if (page_step <= 0) page_step = int32_t(std::max<int64_t>((int64_t(maximum) - int64_t(minimum)) / 10, 1));
    // A positive step set earlier is kept. Otherwise a range of 0..100 gives 10, and 0..5 gives 0,
    // which is raised to 1.
    set_page_step(page_step);
    connect(peer->slider, &QSlider::sliderReleased, this, &c_widget_slider::released_slot);
    connect(peer->slider, &QSlider::valueChanged, this, &c_widget_slider::changed_slot);
    if (peer->spin) connect(peer->spin, &QSpinBox::valueChanged, this, &c_widget_slider::spinbox_slot);
    // Keeps later range changes from connecting the slots a second time, which would run each of
    // them twice per signal.
    connected = 1;
}

void c_widget_slider::report(int32_t v) {
    queue_widget_event(*this, event_type::E_SLIDER, v, 0);
    value.set_long(v);
    last_reported = v;
}

void c_widget_slider::changed_slot(int position) {
    const int32_t v = position_of(position);
    if (v == last_reported) return;
    // Without drag, a held slider moves the number box but queues nothing until release. Dragging
    // from 10 to 30 sets the box to 30, which makes last_set 30; released_slot then finds 30
    // differs from the reported 10 and reports it.
    if (drag || !peer->slider->isSliderDown()) report(v);
    if (v != last_set && peer->spin) peer->spin->setValue(v);
}

void c_widget_slider::released_slot() {
    const int32_t v = position_of(peer->slider->value());
    // With drag on, the move was already reported while the slider was held, so release adds no
    // second event.
    if (v == last_reported) return;
    report(v);
    if (v != last_set && peer->spin) peer->spin->setValue(v);
}

// The box does not report by itself. Typing 40 sets last_set and moves the slider, changed_slot
// reports 40, and last_set stops it from writing the box again.
void c_widget_slider::spinbox_slot(int v) {
    if (v == last_set) return;
    last_set = v;
    if (v != last_reported) peer->slider->setValue(position_of(v));
}

void c_widget_slider::unrealize() {
    if (peer) peer->widget = nullptr;
    peer = nullptr;
    widget_destroy(*this);
}

// ---- WIDGET_SLIDER ----------------------------------------------------------------------------

namespace {

using routine_args::follow;

enum e_slider_keyword : int32_t {
#define TL_WIDGET_SLIDER_KEYWORD(name) UK_##name,
#include "widgets/routines/widget_slider_keywords.def"
#undef TL_WIDGET_SLIDER_KEYWORD
};

// The macro sets the common scroll slot to -1, so SCROLL is free to mean the page step here and is
// read separately.
constexpr s_common_keyword_slots slider_slots = TL_WIDGET_COMMON_SLOTS(UK_);

}  // namespace

void sf_widget_slider_body(c_arg& arg) {
    c_session& s = session_of(arg);
    install_widget_seams(s);
    const int32_t parent_id = to_i4_strict(follow(arg.args[0]), 1);
    const s_common_keywords common = read_common_keywords(arg, slider_slots);
    const int32_t minimum = read_int_keyword(arg, UK_minimum, 0);
    const int32_t maximum = read_int_keyword(arg, UK_maximum, 100);
    // Without VALUE the slider starts at its minimum, so MINIMUM=20 alone starts at 20. The order
    // of the bounds is not checked in this function; set_range does that once the controls exist.
    const int32_t start = read_int_keyword(arg, UK_value, minimum);
    const int32_t step = read_int_keyword(arg, UK_scroll, 0);
    std::string font, title;
    const bool has_font = read_text_keyword(arg, UK_font, font);
    read_text_keyword(arg, UK_title, title);
    const int32_t id = widget_next_id(s);
    auto* w = new c_widget_slider(id, parent_id, common.geometry);
    finish_widget_creation(s, w, [&] {
        apply_common_keywords(*w, arg, slider_slots, common);
        apply_event_routines(*w, common);
        if (has_font) w->set_font(font.c_str());
        w->rich_text = keyword_set(arg, UK_rich_text) ? 1 : 0;
        w->title = title;
        w->minimum = minimum;
        w->maximum = maximum;
        // Written straight to the cell rather than through set_value; finish_realize sets
        // last_reported and last_set from it.
        w->value.set_long(start);
        w->vertical = keyword_set(arg, UK_vertical) ? 1 : 0;
        w->suppress = keyword_set(arg, UK_suppress_value) ? 1 : 0;
        w->drag = keyword_set(arg, UK_drag) ? 1 : 0;
        // Zero or a negative SCROLL is ignored, which leaves finish_realize to derive the step
        // from the range.
        if (step > 0) w->set_page_step(step);
        w->event_flags = keyword_set(arg, UK_tracking_events) ? EVENT_FLAG_TRACKING : 0;
    });
    arg.result->set_long(id);
}

}  // namespace tl
