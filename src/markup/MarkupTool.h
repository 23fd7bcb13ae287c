#pragma once

#include "Annotation.h"

#include <QString>

#include <array>
#include <optional>

namespace quorvel {

// The editor's tools, in toolbar order; the number is the toolbar position.
enum class MarkupTool { select = 0, arrow, rectangle, oval, line, pen, highlighter, text, step, crop, pixelate, blackout };

namespace MarkupTools {

inline constexpr std::array<MarkupTool, 12> all = {
    MarkupTool::select, MarkupTool::arrow,       MarkupTool::rectangle, MarkupTool::oval,
    MarkupTool::line,   MarkupTool::pen,         MarkupTool::highlighter, MarkupTool::text,
    MarkupTool::step,   MarkupTool::crop,        MarkupTool::pixelate,  MarkupTool::blackout};

// The tool for 0…11, none for any other number.
std::optional<MarkupTool> fromInt(int value);
// The kind a drawing press makes; pen, and any tool that draws nothing, give a freehand stroke.
Annotation::Kind kindFor(MarkupTool tool);
// How many times a new mark holds the press point: twice for the two-point kinds, once for strokes.
int startPointCount(Annotation::Kind kind);
// The accessible name of the tool's button.
QString title(MarkupTool tool);
// The one-letter key that picks the tool, shown in its tool tip ("Arrow (A)").
QChar shortcutKey(MarkupTool tool);
QString toolTip(MarkupTool tool);
// The icon theme's name for the tool, and our own drawing's base name.
QString themeIconName(MarkupTool tool);
QString resourceIconName(MarkupTool tool);

} // namespace MarkupTools
} // namespace quorvel
