/*
 * Works out the text and placement of the view's screen labels. It covers numbers to three
 * significant digits, the scale bar's length label, and the colour bar's value range and label
 * rows for each display-list kind.
 */
#include "view/overlay_labels.h"

#include "base/c_locale.h"
#include "view/display_list_kind.h"
#include "view/vertex_colour.h"

#include <cmath>

std::string overlay_number(double value, const char* prefix)
{
    // %#.3g always prints a point and keeps zeros, so 12 gives "12.0" and 123 gives "123.", whose
    // lone point is dropped.
    std::string text = c_format("%s%#.3g", prefix, value);
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

ScaleBarLabel scale_bar_label(int width, double zoom)
{
    ScaleBarLabel label;
    // The bar runs from 5 to width - 5 pixels. For example, width 810 at zoom 2 gives 400, printed
    // "400." and trimmed to "400".
    const double length = (width - 10) / zoom;
    // A zero zoom makes the length non-finite, and the label is returned as default-built.
    if (!std::isfinite(length))
        return label;
    std::string number = c_format("%#.3g", length);
    int margin = 5;
    if (!number.empty() && number.back() == '.') {
        number.pop_back();
        // A trimmed point widens the right margin from 5 to 8 pixels.
        margin = 8;
    }
    label.text = number + " mm";
    label.x = width - margin - scale_bar_character_width * static_cast<int>(label.text.size());
    // A label wider than the window is not shown.
    label.shown = label.x >= 0;
    return label;
}

ColourBarValues colour_bar_values(int kind, const ColourBarSettings& s)
{
    const double span = s.data_max - s.data_min;
    switch (kind) {
    case list_lr_registration_error:
        return {0.0, s.search_range, "mm"};
    case list_lr_data:
        // Offset and gain are fractions of the data span: min 0, max 10, offset 0.2 and gain 0.5
        // give 2 to 7.
        return {s.data_min + s.offset * span, s.data_min + (s.offset + s.gain) * span,
                s.data_units};
    case list_lr_absolute_data_error:
        return {0.0, span * s.gain, s.data_units};
    case list_lr_signed_data_error: {
        // Centred on zero, with half the gained span each way.
        const double half = 0.5 * span * s.gain;
        return {-half, half, s.data_units};
    }
    default: // curvature
        return {-curvature_ramp_limit * s.gain, curvature_ramp_limit * s.gain, "mm-2"};
    }
}

int colour_bar_below_rows(int kind)
{
    // Kinds with a below-range swatch reserve 7 two-pixel rows under its top, which moves every
    // later label down by 14 pixels.
    return kind == list_lr_data || kind == list_lr_signed_data_error || kind == list_lr_curvature
               ? 7
               : 0;
}

bool colour_bar_has_invalid(int kind)
{
    return kind == list_lr_data || kind == list_lr_absolute_data_error ||
           kind == list_lr_signed_data_error;
}

bool colour_bar_has_unmatched(int kind)
{
    return kind == list_lr_absolute_data_error || kind == list_lr_signed_data_error;
}

std::vector<ColourBarLabel> colour_bar_labels(int kind, const ColourBarValues& values, int h)
{
    const int b2 = 2 * colour_bar_below_rows(kind);
    const std::string units = " " + values.units;
    std::vector<ColourBarLabel> labels;
    if (colour_bar_below_rows(kind) > 0)
        labels.push_back({overlay_number(values.low, "<") + units, h - 12});
    // Offsets count down from the top edge h, so the low value sits near the top and the high
    // value about 130 pixels lower.
    labels.push_back({overlay_number(values.low) + units, h - 14 - b2});
    labels.push_back({overlay_number(0.5 * (values.low + values.high)) + units, h - 72 - b2});
    labels.push_back({overlay_number(values.high) + units, h - 131 - b2});
    labels.push_back({overlay_number(values.high, ">") + units, h - 144 - b2});
    if (colour_bar_has_invalid(kind))
        labels.push_back({"invalid", h - 158 - b2});
    if (colour_bar_has_unmatched(kind))
        labels.push_back({"unmatched", h - 172 - b2});
    return labels;
}
