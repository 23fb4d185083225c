// The form font's faces as Qt is to measure them. The free faces with
// Tahoma's metrics carry bitmap strikes for 8 to 16 pixels whose line
// metrics leave no room for the dots of capital umlauts (at 8 pt the ascent
// is 9 pixels, the top of 'Ä' 10 above the baseline), and FreeType takes a
// strike's line metrics even where Qt draws the outlines. Their typographic
// metrics, which FreeType prefers at the other sizes, are shorter still.
// Windows lays text out with a face's Windows ascent and descent, which hold
// every glyph.
#pragma once

#include <QByteArray>

namespace surva {

// The TrueType face `face` with the line metrics of every bitmap strike set
// to the Windows ascent and descent at the strike's size, and the flag that
// prefers the typographic metrics cleared. A face whose tables are missing or
// reach past its end comes back unchanged.
QByteArray withWindowsLineMetrics(QByteArray face);

}  // namespace surva
