/*
 * Paints the program's pictures with QPainter and writes them as PNG files. newImage gives a
 * transparent canvas, Painter turns on smoothing and drops the pen, and the shape helpers (slabs,
 * symbols, a device screen, a 5-row pixel font, tags, the brand mark) draw into it; appIcon puts
 * these together into one image. Helpers that change pen, brush or clip wrap their work in
 * save/restore, so callers keep their own painter state. Writer::save places each image under root
 * and records its relative path in written.
 */
#include "paint.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace art {

QColor mix(const QColor &a, const QColor &b, double t)
{
    // Blends each channel, alpha included, by t and rounds it; t=0 gives a and t=1 gives b. For
    // example, red 200 mixed toward 255 at t=0.25 gives 200+55*0.25=213.75, which becomes 214.
    auto m = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
    return QColor(m(a.red(), b.red()), m(a.green(), b.green()), m(a.blue(), b.blue()),
                  m(a.alpha(), b.alpha()));
}

QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

QImage newImage(int width, int height)
{
    // A new QImage holds undefined pixels, so it is filled with transparency first. The
    // premultiplied format is only the painting format; Writer::save converts it to plain ARGB32.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

Painter::Painter(QImage *image) : QPainter(image)
{
    // With no pen, shapes drawn through this painter get only their brush and no outline unless a
    // caller sets one.
    setRenderHint(QPainter::Antialiasing, true);
    setRenderHint(QPainter::TextAntialiasing, true);
    setRenderHint(QPainter::SmoothPixmapTransform, true);
    setPen(Qt::NoPen);
}

void fillRounded(QPainter &p, const QRectF &r, double radius, const QBrush &brush)
{
    // save/restore keeps the caller's pen and brush. A radius of zero or less takes the
    // plain-rectangle path.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    if (radius <= 0.0)
        p.drawRect(r);
    else
        p.drawRoundedRect(r, radius, radius);
    p.restore();
}

void fillRect(QPainter &p, const QRectF &r, const QBrush &c)
{
    // A zero radius routes to drawRect, and it shares fillRounded's state handling.
    fillRounded(p, r, 0.0, c);
}

QLinearGradient vertical(const QRectF &r, const QColor &top, const QColor &bottom)
{
    // The gradient runs from r's top edge to its bottom edge, so the colour depends only on y.
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0.0, top);
    g.setColorAt(1.0, bottom);
    return g;
}

void slab(QPainter &p, const QRectF &r, double radius, const QColor &outline, const QColor &fill)
{
    fillRounded(p, r, radius, outline);
    // The inner radius is one less than the outer, so the outline ring stays about one pixel wide
    // around the corners. It is clamped at 0, which gives square corners: radius 3 becomes 2
    // inside, and 0.5 becomes 0.
    fillRounded(p, r.adjusted(1, 1, -1, -1), std::max(0.0, radius - 1.0), fill);
}

void slabGradient(QPainter &p, const QRectF &r, double radius, const QColor &outline,
                  const QColor &top, const QColor &bottom)
{
    fillRounded(p, r, radius, outline);
    // The gradient is built on the inner rectangle, not on r, so top and bottom land exactly on
    // the filled area's edges.
    const QRectF inner = r.adjusted(1, 1, -1, -1);
    fillRounded(p, inner, std::max(0.0, radius - 1.0), vertical(inner, top, bottom));
}

void playTriangle(QPainter &p, const QRectF &r, const QColor &c)
{
    // The left edge runs the full height and the apex sits at the right edge's middle, so the
    // triangle points right.
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right(), r.center().y());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.save();
    p.setPen(Qt::NoPen);
    p.fillPath(path, c);
    p.restore();
}

void note(QPainter &p, const QRectF &r, const QColor &c)
{
    // Head at the bottom left, stem on its right, a flag to the right.
    const double headW = r.width() * 0.62;
    // For r 10x16: the head is 6.2x5.76, stemW is 1.6 and stemX is head.right-1.6. The stem ends
    // at r.height-headH/2, which is exactly the head's centre, so it joins the ellipse without a
    // visible end.
    const double headH = r.height() * 0.36;
    const QRectF head(r.left(), r.bottom() - headH, headW, headH);
    const double stemW = std::max(1.0, r.width() * 0.16);
    const double stemX = head.right() - stemW;
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(head);
    p.drawRect(QRectF(stemX, r.top(), stemW, r.height() - headH / 2));
    QPainterPath flag;
    flag.moveTo(stemX, r.top());
    flag.lineTo(r.right(), r.top() + r.height() * 0.30);
    flag.lineTo(r.right(), r.top() + r.height() * 0.48);
    flag.lineTo(stemX, r.top() + r.height() * 0.22);
    flag.closeSubpath();
    p.drawPath(flag);
    p.restore();
}

void notes(QPainter &p, const QRectF &r, const QColor &c)
{
    const double headW = r.width() * 0.40;
    const double headH = r.height() * 0.30;
    // The minimums of 1 and 1.5 pixels keep the stems and beam visible at tiny sizes.
    const double stemW = std::max(1.0, r.width() * 0.11);
    const double beamH = std::max(1.5, r.height() * 0.20);
    // The left head sits 8% of the height higher. The beam drops by that same 8% from s1 to s2, so
    // each stem runs from the beam's midline down to its own head's centre.
    const QRectF h1(r.left(), r.bottom() - headH - r.height() * 0.08, headW, headH);
    const QRectF h2(r.right() - headW, r.bottom() - headH, headW, headH);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(h1);
    p.drawEllipse(h2);
    const double s1 = h1.right() - stemW;
    const double s2 = h2.right() - stemW;
    p.drawRect(QRectF(s1, r.top() + beamH * 0.5, stemW, h1.center().y() - r.top() - beamH * 0.5));
    p.drawRect(QRectF(s2, r.top() + r.height() * 0.08 + beamH * 0.5, stemW,
                      h2.center().y() - r.top() - r.height() * 0.08 - beamH * 0.5));
    QPainterPath beam;
    beam.moveTo(s1, r.top());
    beam.lineTo(s2 + stemW, r.top() + r.height() * 0.08);
    beam.lineTo(s2 + stemW, r.top() + r.height() * 0.08 + beamH);
    beam.lineTo(s1, r.top() + beamH);
    beam.closeSubpath();
    p.drawPath(beam);
    p.restore();
}

void screen(QPainter &p, const QRectF &r, ScreenContent content, double radius)
{
    // The background is a diagonal blue gradient, and the content and gloss are drawn over it. s
    // is the shorter side, and symbol sizes are rounded to whole pixels.
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0.0, QColor(70, 150, 232));
    g.setColorAt(1.0, QColor(22, 120, 160));
    fillRounded(p, r, radius, g);
    const QPointF c = r.center();
    const double s = std::min(r.width(), r.height());
    switch (content) {
    case ScreenContent::Blank:
        break;
    case ScreenContent::Play: {
        // For s=12 centred at (8,8): h=6, w=round(5.1)=5, x=round(8-2.5+0.5)=6 and y=5.
        const double h = std::max(3.0, std::round(s * 0.5));
        const double w = std::round(h * 0.85);
        playTriangle(p, QRectF(std::round(c.x() - w / 2 + 0.5), std::round(c.y() - h / 2), w, h),
                     pal::white);
        break;
    }
    case ScreenContent::Note: {
        // For s=12: h=round(6.72)=7 and w=round(4.9)=5.
        const double h = std::max(4.0, std::round(s * 0.56));
        const double w = std::round(h * 0.7);
        note(p, QRectF(std::round(c.x() - w / 2), std::round(c.y() - h / 2), w, h), pal::white);
        break;
    }
    case ScreenContent::Apps: {
        // A grid of small app tiles, 1 or 2 pixels each depending on the room.
        const int cell = r.width() >= 10 ? 3 : 2;
        // Each cell is a tile plus a one-pixel gap. For r 12x10 at the origin: cell 3,
        // cols=11/3=3, rows=8/3=2 and x0=(12-9+1)/2=2, so tiles start at x 2, 5 and 8.
        const int tile = cell - 1;
        const int cols = std::max(1, static_cast<int>((r.width() - 1) / cell));
        const int rows = std::max(1, static_cast<int>((r.height() - 2) / cell));
        const int x0 = static_cast<int>(r.left() + (r.width() - cols * cell + 1) / 2);
        const int y0 = static_cast<int>(r.top() + 1);
        const QColor tiles[] = {pal::white, QColor(255, 214, 120), QColor(160, 240, 220),
                                QColor(255, 255, 255, 170)};
        // The index (x+3y)%4 shifts by 3 on each row, so a tile never has the colour of the one
        // directly above it.
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x)
                fillRect(p, QRectF(x0 + x * cell, y0 + y * cell, tile, tile),
                         tiles[(x + y * 3) % 4]);
        break;
    }
    case ScreenContent::Text:
        // One-pixel lines go every two pixels while y+1 stays below the bottom. For r with top 0
        // and height 10, y runs 2, 4, 6, 8. Rows where y%4==0 (4 and 8) are full width less
        // 2-pixel margins, and the rest are 3 pixels shorter.
        for (int y = static_cast<int>(r.top()) + 2; y + 1 < r.bottom(); y += 2)
            fillRect(p, QRectF(r.left() + 2, y, (y % 4 == 0) ? r.width() - 4 : r.width() - 7, 1),
                     withAlpha(pal::white, 200));
        break;
    }
    // Gloss over the upper left half.
    QPainterPath gloss;
    // The triangle spans 75% of the top edge and 60% of the left edge. The clip to r stops it from
    // spilling past the rectangle's bounds.
    gloss.moveTo(r.topLeft());
    gloss.lineTo(r.left() + r.width() * 0.75, r.top());
    gloss.lineTo(r.left(), r.top() + r.height() * 0.6);
    gloss.closeSubpath();
    p.save();
    p.setClipRect(r);
    p.fillPath(gloss, withAlpha(pal::white, 38));
    p.restore();
}

namespace {

// Glyph rows from top to bottom; '#' is ink. Widths vary from 1 to 5.
const std::map<QChar, std::vector<std::string>> &glyphs()
{
    // The table is built once, on first use. Keys are uppercase, every glyph has five rows, and a
    // glyph's width is the length of its first row.
    static const std::map<QChar, std::vector<std::string>> table = {
        {'0', {"###", "#.#", "#.#", "#.#", "###"}}, {'1', {".#.", "##.", ".#.", ".#.", "###"}},
        {'2', {"###", "..#", "###", "#..", "###"}}, {'3', {"###", "..#", ".##", "..#", "###"}},
        {'4', {"#.#", "#.#", "###", "..#", "..#"}}, {'5', {"###", "#..", "###", "..#", "###"}},
        {'6', {"###", "#..", "###", "#.#", "###"}}, {'7', {"###", "..#", ".#.", ".#.", ".#."}},
        {'8', {"###", "#.#", "###", "#.#", "###"}}, {'9', {"###", "#.#", "###", "..#", "###"}},
        {'A', {".#.", "#.#", "###", "#.#", "#.#"}}, {'B', {"##.", "#.#", "##.", "#.#", "##."}},
        {'C', {".##", "#..", "#..", "#..", ".##"}}, {'D', {"##.", "#.#", "#.#", "#.#", "##."}},
        {'E', {"###", "#..", "##.", "#..", "###"}}, {'F', {"###", "#..", "##.", "#..", "#.."}},
        {'G', {".##", "#..", "#.#", "#.#", ".##"}}, {'H', {"#.#", "#.#", "###", "#.#", "#.#"}},
        {'I', {"###", ".#.", ".#.", ".#.", "###"}}, {'J', {"..#", "..#", "..#", "#.#", ".#."}},
        {'K', {"#.#", "#.#", "##.", "#.#", "#.#"}}, {'L', {"#..", "#..", "#..", "#..", "###"}},
        {'M', {"#...#", "##.##", "#.#.#", "#...#", "#...#"}},
        {'N', {"#..#", "##.#", "#.##", "#..#", "#..#"}},
        {'O', {".#.", "#.#", "#.#", "#.#", ".#."}}, {'P', {"##.", "#.#", "##.", "#..", "#.."}},
        {'Q', {".#.", "#.#", "#.#", "##.", ".##"}}, {'R', {"##.", "#.#", "##.", "#.#", "#.#"}},
        {'S', {".##", "#..", ".#.", "..#", "##."}}, {'T', {"###", ".#.", ".#.", ".#.", ".#."}},
        {'U', {"#.#", "#.#", "#.#", "#.#", "###"}}, {'V', {"#.#", "#.#", "#.#", "#.#", ".#."}},
        {'W', {"#...#", "#...#", "#.#.#", "##.##", "#...#"}},
        {'X', {"#.#", "#.#", ".#.", "#.#", "#.#"}}, {'Y', {"#.#", "#.#", ".#.", ".#.", ".#."}},
        {'Z', {"###", "..#", ".#.", "#..", "###"}}, {'/', {"..#", "..#", ".#.", "#..", "#.."}},
        {'+', {"...", ".#.", "###", ".#.", "..."}}, {'-', {"...", "...", "###", "...", "..."}},
        {'.', {".", ".", ".", ".", "#"}},           {' ', {"..", "..", "..", "..", ".."}},
    };
    return table;
}

} // namespace

int pixelTextWidth(const QString &text)
{
    int width = 0;
    for (QChar ch : text) {
        // Lookups uppercase the character, so lower case works. A character not in the table is
        // skipped and adds no gap.
        const auto it = glyphs().find(ch.toUpper());
        if (it == glyphs().end())
            continue;
        // The gaps come only between found glyphs: "A1" measures 3+1+3=7, "A?" measures 3 and an
        // empty string measures 0.
        if (width > 0)
            width += 1;
        width += static_cast<int>(it->second.front().size());
    }
    return width;
}

void pixelText(QPainter &p, int x, int y, const QString &text, const QColor &c)
{
    p.save();
    // With antialiasing off, each 1x1 fillRect covers exactly one whole pixel.
    p.setRenderHint(QPainter::Antialiasing, false);
    int cursor = x;
    for (QChar ch : text) {
        const auto it = glyphs().find(ch.toUpper());
        if (it == glyphs().end())
            continue;
        const auto &rows = it->second;
        for (int row = 0; row < static_cast<int>(rows.size()); ++row)
            for (int col = 0; col < static_cast<int>(rows[row].size()); ++col)
                if (rows[row][col] == '#')
                    p.fillRect(cursor + col, y + row, 1, 1, c);
        // The advance of width+1 matches pixelTextWidth, so text measured there fits exactly where
        // it is drawn.
        cursor += static_cast<int>(rows.front().size()) + 1;
    }
    p.restore();
}

void tag(QPainter &p, const QRect &r, const QColor &fill, const QString &text, const QColor &textColour)
{
    fillRounded(p, r, 1.5, fill);
    // A lighter top line gives the tag a little depth.
    fillRect(p, QRectF(r.left() + 1, r.top(), r.width() - 2, 1), mix(fill, pal::white, 0.25));
    const int w = pixelTextWidth(text);
    // The +1 rounds odd leftover room toward the left. For width 20 and "OK" (7 wide),
    // x=left+(13+1)/2=left+7, leaving 6 pixels on the right.
    const int x = r.left() + (r.width() - w + 1) / 2;
    const int y = r.top() + (r.height() - pixelTextHeight + 1) / 2;
    pixelText(p, x, y, text, textColour);
}

void brandMark(QPainter &p, const QRectF &r, bool withTrail)
{
    // The triangle fills the right part of r; its pieces are cut by two vertical gaps.
    const double s = r.height();
    // The triangle is 0.88 times r's height wide. With a trail it is pushed to r's right edge,
    // otherwise it is centred.
    const double left = r.left() + (withTrail ? r.width() - s * 0.88 : (r.width() - s * 0.88) / 2);
    const double right = left + s * 0.88;
    const double top = r.top();
    const double bottom = r.bottom();
    const double mid = (top + bottom) / 2;
    QPainterPath tri;
    tri.moveTo(left, top);
    tri.lineTo(right, mid);
    tri.lineTo(left, bottom);
    tri.closeSubpath();
    const double gap = std::max(1.0, s * 0.055);
    // The cuts sit at 34% and 57% of s from the left edge. For s=20: width 17.6, cut1 6.8, cut2
    // 11.4 and gap 1.1.
    const double cut1 = left + s * 0.34;
    const double cut2 = left + s * 0.57;
    auto piece = [&](double x0, double x1, const QColor &c) {
        QPainterPath box;
        // Each box reaches one pixel past r above and below, and the outer pieces reach one pixel
        // past left and right. The intersection then keeps the triangle's own edges intact.
        box.addRect(QRectF(x0, top - 1, x1 - x0, s + 2));
        p.fillPath(tri.intersected(box), c);
    };
    p.save();
    p.setPen(Qt::NoPen);
    // Below 14 pixels the mark is drawn as only two pieces, white then orange, with no gap.
    if (s < 14) {
        piece(left - 1, cut2, pal::white);
        piece(cut2, right + 1, pal::orange);
    } else {
        piece(left - 1, cut1, pal::white);
        piece(cut1 + gap, cut2, pal::teal);
        piece(cut2 + gap, right + 1, pal::orange);
    }
    if (withTrail) {
        // Three small tiles drifting into the mark: the mosaic behind the name.
        const double room = left - r.left();
        // t is at most 14% of s and at most room/3.6. The tiles sit left of end, the rightmost
        // above mid and the middle one below it, while the leftmost is smaller and fainter. Their
        // brushes are undone by the restore below.
        const double t = std::min(s * 0.14, room / 3.6);
        const double end = left - t * 0.7; // keep clear of the triangle
        p.setBrush(withAlpha(pal::white, 235));
        p.drawRoundedRect(QRectF(end - t, mid - t * 1.5, t, t), t * 0.2, t * 0.2);
        p.setBrush(pal::teal);
        p.drawRoundedRect(QRectF(end - t * 2.2, mid + t * 0.4, t, t), t * 0.2, t * 0.2);
        p.setBrush(withAlpha(pal::white, 110));
        p.drawRoundedRect(QRectF(end - t * 3.3, mid - t * 0.8, t * 0.8, t * 0.8), t * 0.2, t * 0.2);
    }
    p.restore();
}

QImage appIcon(int size)
{
    QImage image = newImage(size, size);
    Painter p(&image);
    const double s = size;
    // For size 64: margin round(2.56)=3, tile 58, radius about 12.8, markH round(31.32)=31 and
    // markW 40.6, with a trail. For size 16: no margin, markH round(9.28)=9 and markW 7.92, with
    // no trail; brandMark then draws two pieces because 9<14.
    const double margin = size >= 32 ? std::round(s * 0.04) : 0.0;
    const QRectF tile(margin, margin, s - 2 * margin, s - 2 * margin);
    const double radius = tile.width() * 0.22;
    QLinearGradient g(tile.topLeft(), tile.bottomRight());
    g.setColorAt(0.0, QColor(40, 112, 190));
    g.setColorAt(1.0, QColor(18, 50, 88));
    fillRounded(p, tile, radius, g);
    const double markH = std::round(tile.height() * (size >= 48 ? 0.54 : 0.58));
    const double markW = size >= 48 ? tile.width() * 0.70 : markH * 0.88;
    // Below 48 the mark shifts right by 4% of the size before rounding. For size 16 this gives
    // x=round(8-3.96+0.64)=5 and y=round(3.5)=4.
    const QRectF mark(std::round(tile.center().x() - markW / 2 + (size >= 48 ? 0 : s * 0.04)),
                      std::round(tile.center().y() - markH / 2), markW, markH);
    brandMark(p, mark, size >= 48);
    return image;
}

void Writer::save(const QImage &image, const QString &relativePath)
{
    // relativePath is joined onto root, and mkpath creates any missing parent folders first.
    const QString path = QDir(root).filePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    out.setText(QStringLiteral("Software"), QStringLiteral("Tessary make-pictures"));
    // A failed write ends the program with status 1, so written only ever lists files that were
    // saved.
    if (!out.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    written.push_back(relativePath);
}

} // namespace art
