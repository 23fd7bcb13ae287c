#include "MarkupTool.h"

namespace quorvel::MarkupTools {

std::optional<MarkupTool> fromInt(int value)
{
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
    default: return Annotation::Kind::freehand;
    }
}

int startPointCount(Annotation::Kind kind)
{
    switch (kind) {
    case Annotation::Kind::arrow:
    case Annotation::Kind::rectangle:
    case Annotation::Kind::oval:
    case Annotation::Kind::line: return 2;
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
    }
    return {};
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
    }
    return {};
}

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
    }
    return {};
}

} // namespace quorvel::MarkupTools
