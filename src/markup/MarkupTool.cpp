/*
 * Lookups that turn a tool into what the editor needs to know of it, with no state, so they can be
 * called in any order. A number becomes a tool in fromInt; kindFor then gives the mark a press
 * makes, and startPointCount takes that kind, not the tool. The rest supply button wording, keys
 * and icon names, toolTip being put together from two of them. A new tool needs an entry in the
 * enum, in `all` and in the switches below.
 */
#include "MarkupTool.h"

namespace quorvel::MarkupTools {

std::optional<MarkupTool> fromInt(int value)
{
    // `all` lists the tools in enum order, so the index is the tool's own number: 3 gives oval, 11
    // gives blackout, 12 and -1 give nothing. The cast keeps the comparison signed.
    if (value < 0 || value >= int(all.size()))
        return std::nullopt;
    return all[std::size_t(value)];
}

Annotation::Kind kindFor(MarkupTool tool)
{
    switch (tool) {
    case MarkupTool::arrow: return Annotation::Kind::arrow;
    case MarkupTool::rectangle: return Annotation::Kind::rectangle;
    case MarkupTool::oval: return Annotation::Kind::oval;
    case MarkupTool::line: return Annotation::Kind::line;
    case MarkupTool::highlighter: return Annotation::Kind::highlight;
    case MarkupTool::step: return Annotation::Kind::step;
    case MarkupTool::crop: return Annotation::Kind::crop;
    case MarkupTool::pixelate: return Annotation::Kind::pixelate;
    case MarkupTool::blackout: return Annotation::Kind::blackout;
    // select, pen and text end here. Because of this default, a tool added without a case becomes
    // freehand with no compiler warning.
    default: return Annotation::Kind::freehand;
    }
}

int startPointCount(Annotation::Kind kind)
{
    switch (kind) {
    case Annotation::Kind::arrow:
    case Annotation::Kind::rectangle:
    case Annotation::Kind::oval:
    case Annotation::Kind::line:
    case Annotation::Kind::crop:
    case Annotation::Kind::pixelate:
    case Annotation::Kind::blackout: return 2;
    // Freehand, highlight and step marks begin with a single point; an oval has its start and end
    // from the press on, both in the same place.
    default: return 1;
    }
}

QString title(MarkupTool tool)
{
    switch (tool) {
    case MarkupTool::select: return QStringLiteral("Select / Move");
    case MarkupTool::arrow: return QStringLiteral("Arrow");
    case MarkupTool::rectangle: return QStringLiteral("Rectangle");
    case MarkupTool::oval: return QStringLiteral("Oval");
    case MarkupTool::line: return QStringLiteral("Line");
    case MarkupTool::pen: return QStringLiteral("Freehand");
    case MarkupTool::highlighter: return QStringLiteral("Highlighter");
    case MarkupTool::text: return QStringLiteral("Text");
    case MarkupTool::step: return QStringLiteral("Step Number");
    case MarkupTool::crop: return QStringLiteral("Crop");
    case MarkupTool::pixelate: return QStringLiteral("Pixelate");
    case MarkupTool::blackout: return QStringLiteral("Black Out");
    }
    // Reached only by a value that names no tool. Leaving out a default lets the compiler warn
    // when a tool has no case.
    return {};
}

// No two tools share a letter, so a new tool has to avoid the twelve used here.
QChar shortcutKey(MarkupTool tool)
{
    switch (tool) {
    case MarkupTool::select: return u'V';
    case MarkupTool::arrow: return u'A';
    case MarkupTool::rectangle: return u'R';
    case MarkupTool::oval: return u'O';
    case MarkupTool::line: return u'L';
    case MarkupTool::pen: return u'P';
    case MarkupTool::highlighter: return u'H';
    case MarkupTool::text: return u'T';
    case MarkupTool::step: return u'N';
    case MarkupTool::crop: return u'C';
    case MarkupTool::pixelate: return u'X';
    case MarkupTool::blackout: return u'B';
    }
    return {};
}

QString toolTip(MarkupTool tool)
{
    // Both places are filled in one pass, so select gives "Select / Move (V)".
    return QStringLiteral("%1 (%2)").arg(title(tool), shortcutKey(tool));
}

QString themeIconName(MarkupTool tool)
{
    switch (tool) {
    case MarkupTool::select: return QStringLiteral("edit-select");
    case MarkupTool::arrow: return QStringLiteral("draw-arrow");
    case MarkupTool::rectangle: return QStringLiteral("draw-rectangle");
    case MarkupTool::oval: return QStringLiteral("draw-ellipse");
    case MarkupTool::line: return QStringLiteral("draw-line");
    case MarkupTool::pen: return QStringLiteral("draw-freehand");
    case MarkupTool::highlighter: return QStringLiteral("draw-highlight");
    case MarkupTool::text: return QStringLiteral("draw-text");
    case MarkupTool::step: return QStringLiteral("format-list-ordered");
    case MarkupTool::crop: return QStringLiteral("transform-crop");
    case MarkupTool::pixelate: return QStringLiteral("view-pixelate");
    case MarkupTool::blackout: return QStringLiteral("draw-blackout");
    }
    return {};
}

// The name becomes part of the path that MarkupToolbar::icon builds and of the button's object
// name: arrow gives "arrow.svg" and "tool-arrow". Renaming one means renaming the drawing too.
QString resourceIconName(MarkupTool tool)
{
    switch (tool) {
    case MarkupTool::select: return QStringLiteral("select");
    case MarkupTool::arrow: return QStringLiteral("arrow");
    case MarkupTool::rectangle: return QStringLiteral("rectangle");
    case MarkupTool::oval: return QStringLiteral("oval");
    case MarkupTool::line: return QStringLiteral("line");
    case MarkupTool::pen: return QStringLiteral("pen");
    case MarkupTool::highlighter: return QStringLiteral("highlighter");
    case MarkupTool::text: return QStringLiteral("text");
    case MarkupTool::step: return QStringLiteral("step");
    case MarkupTool::crop: return QStringLiteral("crop");
    case MarkupTool::pixelate: return QStringLiteral("pixelate");
    case MarkupTool::blackout: return QStringLiteral("blackout");
    }
    return {};
}

} // namespace quorvel::MarkupTools
