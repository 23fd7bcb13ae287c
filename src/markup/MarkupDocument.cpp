/*
 * Turns the list of marks into a JSON document and back, with one table of kinds serving both
 * directions so that names and point counts agree. Writing puts out the marks in list order with
 * the size of their image. Reading checks the byte count first, then the JSON, version, image size
 * and list length, and last each mark, and the first failed check refuses the whole document, so a
 * caller gets either the complete list or an error. Reading from a path goes through the same
 * checks once the bytes are loaded. The scan for the unfinished marker stands apart and checks far
 * less.
 */
#include "MarkupDocument.h"

#include "core/SmallFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <array>
#include <cmath>

namespace quorvel {

namespace {

constexpr double kMaxCoordinate = 1'000'000; // far beyond any capture, short of overflow anywhere
// Both upper limits are inclusive, as finiteIn compares with <=, and the lower limit used with
// them is 0.
constexpr double kMaxWidth = 10'000;
constexpr double kMaxFont = 10'000;

// Ties a kind to its name in the JSON and to the number of points a mark of that kind may have
// when read. The name is part of the stored format: changing one makes documents already kept fail
// as an unknown kind.
struct KindName {
    Annotation::Kind kind;
    const char* name;
    int minPoints;
    int maxPoints; // 0: no bound but the document's
};
// A new kind needs a row here: without one it would be written under the first row's name and
// could not be read back as itself.
constexpr std::array<KindName, 11> kKinds = {{
    {Annotation::Kind::arrow, "arrow", 2, 2},
    {Annotation::Kind::rectangle, "rectangle", 2, 2},
    {Annotation::Kind::oval, "oval", 2, 2},
    {Annotation::Kind::line, "line", 2, 2},
    {Annotation::Kind::freehand, "freehand", 1, 0},
    {Annotation::Kind::highlight, "highlight", 1, 0},
    {Annotation::Kind::text, "text", 1, 1},
    {Annotation::Kind::step, "step", 1, 1},
    {Annotation::Kind::crop, "crop", 2, 2},
    {Annotation::Kind::pixelate, "pixelate", 2, 2},
    {Annotation::Kind::blackout, "blackout", 2, 2},
}};

// Falls back to the first row, the arrow, for a kind the table lacks, so the reference returned is
// valid in every case.
const KindName& entryFor(Annotation::Kind kind)
{
    for (const KindName& k : kKinds)
        if (k.kind == kind)
            return k;
    return kKinds.front();
}

// The reason is set into the middle of a sentence, so callers pass a clause without capital or
// full stop. The Error returned converts to the Result of parse and read.
Error bad(const QString& what)
{
    return Error{QStringLiteral("The kept marks could not be read: %1. The capture opens without them.")
                     .arg(what)
                     .toStdString()};
}

// A missing member or a number written as a string is not a double and fails here, so callers need
// no separate check for presence. Both bounds are inclusive.
bool finiteIn(const QJsonValue& v, double low, double high)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    return std::isfinite(d) && d >= low && d <= high;
}

} // namespace

QByteArray MarkupDocument::serialize(QSize imageSize) const
{
    QJsonArray list;
    for (const AnnotationPtr& mark : marks) {
        QJsonObject o;
        o[QStringLiteral("kind")] = QString::fromLatin1(entryFor(mark->kind()).name);
        QJsonArray points;
        for (const QPointF& p : mark->points())
            points.append(QJsonArray{p.x(), p.y()});
        o[QStringLiteral("points")] = points;
        // Written with alpha first, the one form parse accepts: an opaque 255, 59, 48 becomes
        // "#ffff3b30".
        o[QStringLiteral("color")] = mark->color().name(QColor::HexArgb);
        o[QStringLiteral("width")] = mark->lineWidth();
        // The members from here on are written only where they apply; parse takes a missing font
        // size as 0 and a missing proposal marker as false.
        if (mark->kind() == Annotation::Kind::text)
            o[QStringLiteral("text")] = mark->text();
        if (mark->fontSize() > 0)
            o[QStringLiteral("fontSize")] = mark->fontSize();
        // Kept in the file but not read back, since parse numbers the steps anew from their order.
        if (mark->kind() == Annotation::Kind::step)
            o[QStringLiteral("step")] = mark->stepNumber();
        if (mark->isProposed())
            o[QStringLiteral("proposed")] = true;
        list.append(o);
    }
    QJsonObject root;
    root[QStringLiteral("version")] = kVersion;
    root[QStringLiteral("image")] = QJsonObject{{QStringLiteral("width"), imageSize.width()},
                                                {QStringLiteral("height"), imageSize.height()}};
    if (unfinished)
        root[QStringLiteral("unfinished")] = true;
    root[QStringLiteral("marks")] = list;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

Result<MarkupDocument> MarkupDocument::parse(const QByteArray& bytes, QSize imageSize)
{
    // Checked before the JSON is parsed, so an oversized input costs no parsing.
    if (bytes.size() > kMaxBytes)
        return bad(QStringLiteral("the file is larger than any Quorvel writes"));
    QJsonParseError error{};
    const QJsonDocument json = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !json.isObject())
        return bad(QStringLiteral("the file is not a JSON object"));
    const QJsonObject root = json.object();
    const QJsonValue version = root.value(QStringLiteral("version"));
    // A missing version or a fraction such as 1.5 ends here, while a whole number such as 2 goes
    // on to the next check and is reported as another version's format.
    if (!version.isDouble() || version.toDouble() != std::floor(version.toDouble()))
        return bad(QStringLiteral("the file has no version"));
    if (version.toDouble() != kVersion)
        return bad(QStringLiteral("they were kept by another version of Quorvel (format %1, this one reads %2)")
                       .arg(version.toDouble())
                       .arg(kVersion));
    const QJsonObject image = root.value(QStringLiteral("image")).toObject();
    // Points are in image space and mean nothing on an image of another size. A missing or
    // non-numeric width or height reads as -1, which no real capture has.
    if (image.value(QStringLiteral("width")).toDouble(-1) != imageSize.width() ||
        image.value(QStringLiteral("height")).toDouble(-1) != imageSize.height())
        return bad(QStringLiteral("they belong to a capture of another size"));
    const QJsonValue unfinished = root.value(QStringLiteral("unfinished"));
    if (!unfinished.isUndefined() && !unfinished.isBool())
        return bad(QStringLiteral("the unfinished marker is not true or false"));
    const QJsonValue marksValue = root.value(QStringLiteral("marks"));
    if (!marksValue.isArray())
        return bad(QStringLiteral("the list of marks is missing"));
    const QJsonArray marks = marksValue.toArray();
    if (marks.size() > kMaxMarks)
        return bad(QStringLiteral("there are more than %1 marks").arg(kMaxMarks));

    MarkupDocument doc;
    doc.unfinished = unfinished.toBool(false);
    int totalPoints = 0;
    for (qsizetype i = 0; i < marks.size(); ++i) {
        const QString where = QStringLiteral("mark %1 ").arg(i + 1);
        if (!marks[i].isObject())
            return bad(where + QStringLiteral("is not an object"));
        const QJsonObject o = marks[i].toObject();
        const QString kindName = o.value(QStringLiteral("kind")).toString();
        // Points into the constant table, so it stays valid after the search loop; null means no
        // name matched.
        const KindName* kind = nullptr;
        for (const KindName& k : kKinds)
            if (kindName == QLatin1String(k.name))
                kind = &k;
        if (!kind)
            return bad(where + QStringLiteral("is of an unknown kind"));
        const QJsonValue pointsValue = o.value(QStringLiteral("points"));
        if (!pointsValue.isArray())
            return bad(where + QStringLiteral("has no points"));
        const QJsonArray points = pointsValue.toArray();
        // An arrow with three points is refused, while a freehand line, whose maximum is 0, may
        // have 500 and is held only by the total below.
        if (points.size() < kind->minPoints || (kind->maxPoints > 0 && points.size() > kind->maxPoints))
            return bad(where + QStringLiteral("has the wrong number of points"));
        // Counted over all marks, and before this mark's points are reserved and converted, so the
        // limit also bounds that memory.
        totalPoints += int(points.size());
        if (totalPoints > kMaxPoints)
            return bad(QStringLiteral("there are more than %1 points").arg(kMaxPoints));
        std::vector<QPointF> parsed;
        parsed.reserve(std::size_t(points.size()));
        for (const QJsonValue& p : points) {
            const QJsonArray xy = p.toArray();
            // A point that is not an array gives an empty one here and fails on its size. Negative
            // coordinates are allowed, as a mark may reach beyond the image's edge.
            if (xy.size() != 2 || !finiteIn(xy[0], -kMaxCoordinate, kMaxCoordinate) ||
                !finiteIn(xy[1], -kMaxCoordinate, kMaxCoordinate))
                return bad(where + QStringLiteral("has a point that is not two numbers in range"));
            parsed.emplace_back(xy[0].toDouble(), xy[1].toDouble());
        }
        // Only the spelling this version writes, "#AARRGGBB": other forms QColor
        // reads (names, 12-bit channels) would not come back the same.
        const QString colorName = o.value(QStringLiteral("color")).toString();
        static const QRegularExpression argb(QStringLiteral("^#[0-9A-Fa-f]{8}$"));
        // A colour that does not match stays an invalid QColor, so a wrong spelling and a missing
        // member meet the same refusal below.
        const QColor color = argb.match(colorName).hasMatch() ? QColor::fromString(colorName) : QColor();
        if (!color.isValid())
            return bad(where + QStringLiteral("has no valid colour"));
        if (!finiteIn(o.value(QStringLiteral("width")), 0, kMaxWidth))
            return bad(where + QStringLiteral("has a line width out of range"));
        const double width = o.value(QStringLiteral("width")).toDouble();
        const QJsonValue font = o.value(QStringLiteral("fontSize"));
        // The size may be absent for any kind at this point; whether this kind needs one is
        // decided further down.
        if (!font.isUndefined() && !finiteIn(font, 0, kMaxFont))
            return bad(where + QStringLiteral("has a font size out of range"));
        QString text;
        if (kind->kind == Annotation::Kind::text) {
            const QJsonValue t = o.value(QStringLiteral("text"));
            // Trimming serves only the test for blank text; the text is kept with its outer
            // spaces. The length is counted in UTF-16 units.
            if (!t.isString() || t.toString().trimmed().isEmpty() || t.toString().size() > kMaxTextLength)
                return bad(where + QStringLiteral("has no text"));
            text = t.toString();
        }
        const bool sized = kind->kind == Annotation::Kind::text || kind->kind == Annotation::Kind::step;
        // A size of 0 passes the range check above but is refused here for texts and steps, as is
        // a missing one. For other kinds a size in the file is dropped when the mark is built.
        if (sized && !(font.toDouble(0) > 0))
            return bad(where + QStringLiteral("has no size"));
        const QJsonValue proposed = o.value(QStringLiteral("proposed"));
        // Only a black-out may carry the marker, so even "proposed": false on an arrow refuses the
        // document.
        if (!proposed.isUndefined() && (!proposed.isBool() || kind->kind != Annotation::Kind::blackout))
            return bad(where + QStringLiteral("has a proposal marker it cannot have"));
        auto mark = std::make_shared<Annotation>(kind->kind, std::move(parsed), color, width, text,
                                                 sized ? font.toDouble() : 0);
        mark->setProposed(proposed.toBool(false));
        doc.marks.push_back(std::move(mark));
    }
    // The numbers follow the order, whatever the file says.
    Annotation::renumberSteps(doc.marks);
    return doc;
}

// Skips the version, the image size and the marks, so true does not promise that parse will accept
// the same bytes. Broken JSON gives a null document, which is not an object and so counts as
// false.
bool MarkupDocument::isUnfinished(const QByteArray& bytes)
{
    if (bytes.size() > kMaxBytes)
        return false;
    const QJsonDocument json = QJsonDocument::fromJson(bytes);
    return json.isObject() && json.object().value(QStringLiteral("unfinished")).toBool(false);
}

Result<MarkupDocument> MarkupDocument::read(const QString& path, QSize imageSize)
{
    // The result holds either the bytes or a failure, which is why the second std::get cannot
    // throw once the first lookup has found no bytes.
    SmallFile::Read read = SmallFile::read(path, kMaxBytes);
    if (const QByteArray* bytes = std::get_if<QByteArray>(&read))
        return parse(*bytes, imageSize);
    const SmallFile::Failure& failure = std::get<SmallFile::Failure>(read);
    switch (failure.problem) {
    case SmallFile::Problem::tooLarge: return bad(QStringLiteral("the file is larger than any Quorvel writes"));
    case SmallFile::Problem::notRegular: return bad(QStringLiteral("it is not a regular file"));
    // These two leave the switch and pass on the reason that came with the failure, instead of a
    // fixed sentence.
    case SmallFile::Problem::missing:
    case SmallFile::Problem::unreadable: break;
    }
    return bad(failure.reason);
}

} // namespace quorvel
