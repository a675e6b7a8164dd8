// Every picture of the windows other than the profile pictures: application icon,
// tray, splash, backgrounds, list pictures, menu and bar pictures, buttons.
#include "paint.h"

#include <QFont>
#include <QFontMetricsF>

#include <cmath>

namespace art {
namespace {

// Draws each picture with QPainter into a fixed-size QImage and passes it, with a file name
// relative to the output, to Writer::save in writeInterfacePictures, which is the only entry point
// here. Most shapes come from glyph(), which draws one of the Glyph shapes in a single colour,
// scaled by the width of a square. tile16, barGlyph, rowPicture, trayPicture, the buttons and the
// small pictures all reuse those shapes. Each button is drawn in the four Look states, and
// lookSuffix turns a Look into the file-name ending. mosaic restarts its own fixed-seed random
// sequence on every call, so its tiles come out the same on every run.
QRectF R(double x, double y, double w, double h) { return QRectF(x, y, w, h); }

QFont font(double pixelSize, bool bold)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(static_cast<int>(std::lround(pixelSize)));
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

void disc(QPainter &p, QPointF c, double radius, const QBrush &b)
{
    // save and restore keep the caller's pen and brush, so disc can be called between other
    // drawing without changing them.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(b);
    p.drawEllipse(c, radius, radius);
    p.restore();
}

// ---------------------------------------------------------------- glyphs
//
// Every glyph is drawn into a square r in one colour, so the same shapes serve the
// 16-pixel list and menu pictures and the larger buttons.

enum class Glyph {
    Play, Pause, Stop, Camera, Folder, FolderOpen, PlaySelection, SetStart, SetEnd, ArrowRight,
    ArrowLeft, Plus, Minus, Merge, Scissors, Wand, Crop, Gear, Clock, Film, Note, User, Check,
};

QPainterPath roundedRectPath(const QRectF &r, double radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

// Uses round caps and joins, so open paths such as the arrow heads and the check mark end softly
// rather than square.
void strokePath(QPainter &p, const QPainterPath &path, const QColor &c, double width)
{
    p.save();
    QPen pen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.restore();
}

void glyph(QPainter &p, Glyph g, const QRectF &r, const QColor &c)
{
    // Only the width of r is read, so r is taken as a square; its height is ignored.
    const double s = r.width();
    const double x = r.left(), y = r.top();
    // at and box turn fractions of the square into pixels: with r = R(2, 2, 12, 12), at(0.5, 0.5)
    // is (8, 8).
    auto at = [&](double fx, double fy) { return QPointF(x + fx * s, y + fy * s); };
    auto box = [&](double fx, double fy, double fw, double fh) { return R(x + fx * s, y + fy * s, fw * s, fh * s); };
    // The line weight is about a ninth of the square, and at least one pixel: s = 12 gives
    // round(1.32) = 1, s = 16 gives round(1.76) = 2.
    const double stroke = std::max(1.0, std::round(s * 0.11));
    // Everything drawn below, including the pen set in the Scissors case, is undone by the restore
    // at the end, so callers keep their painter state.
    p.save();
    p.setPen(Qt::NoPen);
    switch (g) {
    case Glyph::Play:
        playTriangle(p, box(0.28, 0.18, 0.56, 0.64), c);
        break;
    case Glyph::Pause:
        fillRounded(p, box(0.24, 0.2, 0.18, 0.6), s * 0.03, c);
        fillRounded(p, box(0.58, 0.2, 0.18, 0.6), s * 0.03, c);
        break;
    case Glyph::Stop:
        fillRounded(p, box(0.24, 0.24, 0.52, 0.52), s * 0.06, c);
        break;
    case Glyph::Camera: {
        // The body and the raised top are joined with WindingFill and simplified into one outline
        // before the lens is cut.
        QPainterPath cam = roundedRectPath(box(0.1, 0.3, 0.8, 0.54), s * 0.1);
        cam.addRoundedRect(box(0.32, 0.18, 0.36, 0.2), s * 0.05, s * 0.05);
        cam.setFillRule(Qt::WindingFill);
        QPainterPath lens;
        lens.addEllipse(at(0.5, 0.57), s * 0.17, s * 0.17);
        QPainterPath inner;
        inner.addEllipse(at(0.5, 0.57), s * 0.09, s * 0.09);
        // The lens ring is cut out and the smaller inner disc is added back, which leaves a
        // ring-shaped lens in the body.
        p.fillPath(cam.simplified().subtracted(lens).united(inner), c);
        break;
    }
    case Glyph::Folder:
    case Glyph::FolderOpen: {
        QPainterPath back;
        back.moveTo(at(0.08, 0.18));
        back.lineTo(at(0.4, 0.18));
        back.lineTo(at(0.5, 0.3));
        back.lineTo(at(0.92, 0.33));
        back.lineTo(at(0.92, 0.82));
        back.lineTo(at(0.08, 0.82));
        back.closeSubpath();
        if (g == Glyph::Folder) {
            p.fillPath(back, c);
            // The closed folder gets a translucent white line across it, at least one pixel high,
            // at 0.38 of the square.
            fillRect(p, box(0.08, 0.38, 0.84, std::max(1.0, s * 0.06) / s), withAlpha(pal::white, 120));
        } else {
            // The open folder draws its back half-transparent and lays the slanted front over it
            // at full colour.
            p.fillPath(back, withAlpha(c, 150));
            QPainterPath front;
            front.moveTo(at(0.2, 0.44));
            front.lineTo(at(1.0, 0.44));
            front.lineTo(at(0.84, 0.82));
            front.lineTo(at(0.04, 0.82));
            front.closeSubpath();
            p.fillPath(front, c);
        }
        break;
    }
    case Glyph::PlaySelection:
        // Draws two brackets facing each other, each one stroke thick, with a play triangle
        // between them.
        fillRect(p, box(0.12, 0.2, std::max(1.0, stroke) / s, 0.6), c);
        fillRect(p, box(0.12, 0.2, 0.1, std::max(1.0, stroke) / s), c);
        fillRect(p, box(0.12, 0.8 - stroke / s, 0.1, stroke / s), c);
        fillRect(p, box(0.88 - stroke / s, 0.2, stroke / s, 0.6), c);
        fillRect(p, box(0.78, 0.2, 0.1, stroke / s), c);
        fillRect(p, box(0.78, 0.8 - stroke / s, 0.1, stroke / s), c);
        playTriangle(p, box(0.36, 0.3, 0.34, 0.4), c);
        break;
    case Glyph::SetStart:
    case Glyph::SetEnd: {
        // A bracket with a pointer down onto it: "take the current position".
        const bool start = g == Glyph::SetStart;
        // w is the stroke as a fraction of the square, so box() gets the same units as the other
        // coordinates.
        const double w = stroke / s;
        // SetStart puts the upright at 0.3 with its arms reaching right; SetEnd puts it so it ends
        // at 0.7, with its arms from 0.4, which mirrors the bracket.
        const double bx = start ? 0.3 : 0.7 - w;
        fillRect(p, box(bx, 0.34, w, 0.6), c);
        fillRect(p, box(start ? bx : 0.4, 0.34, 0.3, w), c);
        fillRect(p, box(start ? bx : 0.4, 0.94 - w, 0.3, w), c);
        QPainterPath pin;
        // The downward pointer is centred on the upright, from 0.04 to 0.24, just above the
        // bracket's top at 0.34.
        const double px = bx + w / 2;
        pin.moveTo(at(px - 0.16, 0.04));
        pin.lineTo(at(px + 0.16, 0.04));
        pin.lineTo(at(px, 0.24));
        pin.closeSubpath();
        p.fillPath(pin, c);
        break;
    }
    case Glyph::ArrowRight:
    case Glyph::ArrowLeft: {
        QPainterPath a;
        // The shaft and the two-segment head are separate subpaths of one path, stroked at 1.3
        // times the line weight.
        if (g == Glyph::ArrowRight) {
            a.moveTo(at(0.16, 0.5));
            a.lineTo(at(0.8, 0.5));
            a.moveTo(at(0.54, 0.24));
            a.lineTo(at(0.8, 0.5));
            a.lineTo(at(0.54, 0.76));
        } else {
            a.moveTo(at(0.84, 0.5));
            a.lineTo(at(0.2, 0.5));
            a.moveTo(at(0.46, 0.24));
            a.lineTo(at(0.2, 0.5));
            a.lineTo(at(0.46, 0.76));
        }
        strokePath(p, a, c, stroke * 1.3);
        break;
    }
    case Glyph::Plus:
    case Glyph::Minus: {
        // The bars are snapped to whole pixels so they stay sharp. At s = 16: w = max(2,
        // round(2.56)) = 3, len = round(10.24) = 10, o = 3 and m = round(6.5) = 7, so each bar is
        // 10 by 3 pixels, centred.
        const double w = std::max(2.0, std::round(s * 0.16));
        const double len = std::round(s * 0.64);
        const double o = std::round((s - len) / 2), m = std::round((s - w) / 2);
        fillRect(p, R(x + o, y + m, len, w), c);
        if (g == Glyph::Plus)
            fillRect(p, R(x + m, y + o, w, len), c);
        break;
    }
    case Glyph::Merge: {
        QPainterPath a;
        a.moveTo(at(0.12, 0.2));
        // Two curves, from the top and the bottom, meet at (0.62, 0.5), continue as one shaft to
        // 0.84, and end in a filled arrow head that reaches 0.96.
        a.cubicTo(at(0.4, 0.2), at(0.4, 0.5), at(0.62, 0.5));
        a.moveTo(at(0.12, 0.8));
        a.cubicTo(at(0.4, 0.8), at(0.4, 0.5), at(0.62, 0.5));
        a.lineTo(at(0.84, 0.5));
        strokePath(p, a, c, stroke * 1.1);
        QPainterPath head;
        head.moveTo(at(0.96, 0.5));
        head.lineTo(at(0.7, 0.3));
        head.lineTo(at(0.7, 0.7));
        head.closeSubpath();
        p.fillPath(head, c);
        break;
    }
    case Glyph::Scissors: {
        // The finger rings have a radius of 0.15 of the square and sit below the crossing blades.
        const double rr = s * 0.15;
        QPainterPath blades;
        blades.moveTo(at(0.34, 0.64));
        blades.lineTo(at(0.78, 0.1));
        blades.moveTo(at(0.66, 0.64));
        blades.lineTo(at(0.22, 0.1));
        strokePath(p, blades, c, stroke);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(c, stroke));
        p.drawEllipse(at(0.28, 0.76), rr, rr);
        p.drawEllipse(at(0.72, 0.76), rr, rr);
        break;
    }
    case Glyph::Wand: {
        QPainterPath stick;
        stick.moveTo(at(0.14, 0.86));
        stick.lineTo(at(0.62, 0.38));
        strokePath(p, stick, c, stroke * 1.3);
        // Eight points, starting straight up, alternate between the full radius and 0.38 of it,
        // which makes a four-pointed star.
        auto star = [&](double cx, double cy, double rad) {
            QPainterPath st;
            for (int i = 0; i < 8; ++i) {
                const double a = i * M_PI / 4 - M_PI / 2;
                const double rad2 = (i % 2 == 0) ? rad : rad * 0.38;
                const QPointF pt(x + cx * s + rad2 * s * std::cos(a), y + cy * s + rad2 * s * std::sin(a));
                if (i == 0)
                    st.moveTo(pt);
                else
                    st.lineTo(pt);
            }
            st.closeSubpath();
            p.fillPath(st, c);
        };
        star(0.72, 0.28, 0.26);
        star(0.3, 0.24, 0.13);
        star(0.8, 0.74, 0.12);
        break;
    }
    // Two L shapes, one stroke thick, overlap as crop marks; their edges are rounded to whole
    // pixels.
    case Glyph::Crop: {
        const double w = stroke;
        fillRect(p, R(x + std::round(s * 0.26), y + std::round(s * 0.06), w, std::round(s * 0.7)), c);
        fillRect(p, R(x + std::round(s * 0.26), y + std::round(s * 0.76) - w, std::round(s * 0.68), w), c);
        fillRect(p, R(x + std::round(s * 0.06), y + std::round(s * 0.26), std::round(s * 0.68), w), c);
        fillRect(p, R(x + std::round(s * 0.74) - w, y + std::round(s * 0.26), w, std::round(s * 0.68)), c);
        break;
    }
    case Glyph::Gear: {
        QPainterPath gear;
        gear.addEllipse(at(0.5, 0.5), s * 0.3, s * 0.3);
        // Each tooth is a rectangle from 0.44 to 0.24 of the square above the centre, rotated in
        // 45-degree steps. It sticks 0.14 beyond the body circle of radius 0.3 and is united into
        // one outline.
        for (int i = 0; i < 8; ++i) {
            QTransform t;
            t.translate(x + s * 0.5, y + s * 0.5);
            t.rotate(i * 45.0);
            QPainterPath tooth;
            tooth.addRect(R(-s * 0.08, -s * 0.44, s * 0.16, s * 0.2));
            gear = gear.united(t.map(tooth));
        }
        QPainterPath hole;
        hole.addEllipse(at(0.5, 0.5), s * 0.12, s * 0.12);
        p.fillPath(gear.subtracted(hole), c);
        break;
    }
    case Glyph::Clock: {
        QPainterPath face;
        face.addEllipse(at(0.5, 0.5), s * 0.4, s * 0.4);
        QPainterPath inner;
        // The face is a ring one stroke wide: the disc minus a disc smaller by the stroke.
        inner.addEllipse(at(0.5, 0.5), s * 0.4 - stroke, s * 0.4 - stroke);
        p.fillPath(face.subtracted(inner), c);
        QPainterPath hands;
        hands.moveTo(at(0.5, 0.26));
        hands.lineTo(at(0.5, 0.5));
        hands.lineTo(at(0.68, 0.6));
        strokePath(p, hands, c, stroke);
        break;
    }
    case Glyph::Film: {
        QPainterPath film = roundedRectPath(box(0.1, 0.16, 0.8, 0.68), s * 0.08);
        const double hole = std::max(1.0, std::round(s * 0.08));
        // Four pairs of sprocket squares, at 0.2, 0.38, 0.56 and 0.74 across, at least one pixel
        // wide, are cut out along the top and bottom edges.
        for (int i = 0; i < 4; ++i) {
            QPainterPath h;
            h.addRect(R(std::round(x + s * (0.2 + i * 0.18)), std::round(y + s * 0.22), hole, hole));
            h.addRect(R(std::round(x + s * (0.2 + i * 0.18)), std::round(y + s * 0.78) - hole, hole, hole));
            film = film.subtracted(h);
        }
        QPainterPath tri;
        tri.moveTo(at(0.4, 0.36));
        tri.lineTo(at(0.66, 0.5));
        tri.lineTo(at(0.4, 0.64));
        tri.closeSubpath();
        // The play triangle is cut out of the strip rather than painted on it, so it shows
        // whatever lies behind.
        p.fillPath(film.subtracted(tri), c);
        break;
    }
    case Glyph::Note:
        note(p, box(0.28, 0.14, 0.46, 0.72), c);
        break;
    case Glyph::User: {
        // A head disc over a shoulder shape, closed along the bottom at 0.88.
        disc(p, at(0.5, 0.34), s * 0.19, c);
        QPainterPath shoulders;
        shoulders.moveTo(at(0.14, 0.88));
        shoulders.cubicTo(at(0.14, 0.56), at(0.86, 0.56), at(0.86, 0.88));
        shoulders.closeSubpath();
        p.fillPath(shoulders, c);
        break;
    }
    case Glyph::Check: {
        QPainterPath ck;
        ck.moveTo(at(0.2, 0.52));
        ck.lineTo(at(0.42, 0.74));
        ck.lineTo(at(0.8, 0.3));
        strokePath(p, ck, c, stroke * 1.5);
        break;
    }
    }
    p.restore();
}

// ---------------------------------------------------------------- small pictures

QImage tile16(const QColor &colour, Glyph g)
{
    // A rounded tile shaded from a lighter tint down to the colour, with a one-pixel white
    // highlight along the top and a white glyph inset by two pixels.
    QImage image = newImage(16, 16);
    Painter p(&image);
    fillRounded(p, R(0, 0, 16, 16), 3.5, vertical(R(0, 0, 16, 16), mix(colour, pal::white, 0.15), colour));
    fillRect(p, R(3, 0, 10, 1), withAlpha(pal::white, 60));
    glyph(p, g, R(2, 2, 12, 12), pal::white);
    return image;
}

// A white glyph with a soft shadow, for the blue profile bar.
QImage barGlyph(Glyph g)
{
    QImage image = newImage(16, 16);
    Painter p(&image);
    // The glyph is drawn first in translucent navy one pixel lower, then near-white on top, which
    // gives the shadow.
    glyph(p, g, R(1, 2, 14, 14), withAlpha(pal::navy, 150));
    glyph(p, g, R(1, 1, 14, 14), QColor(248, 248, 248));
    return image;
}

// A small sheet for the list rows: a page with a coloured dot and a play mark.
void rowPage(QPainter &p, double x, double y, const QColor &colour)
{
    // The page is a silver outline with its top-right corner clipped, filled with a white inner
    // page one pixel smaller.
    QPainterPath page;
    page.moveTo(x, y);
    page.lineTo(x + 8, y);
    page.lineTo(x + 11, y + 3);
    page.lineTo(x + 11, y + 14);
    page.lineTo(x, y + 14);
    page.closeSubpath();
    p.fillPath(page, pal::silverEdge);
    QPainterPath inner;
    inner.moveTo(x + 1, y + 1);
    inner.lineTo(x + 7.5, y + 1);
    inner.lineTo(x + 10, y + 3.5);
    inner.lineTo(x + 10, y + 13);
    inner.lineTo(x + 1, y + 13);
    inner.closeSubpath();
    p.fillPath(inner, pal::white);
    playTriangle(p, R(x + 4, y + 5, 4, 6), colour);
}

// kind picks the picture; any other value leaves the image as newImage made it.
QImage rowPicture(int kind)
{
    QImage image = newImage(16, 16);
    Painter p(&image);
    switch (kind) {
    case 0: // a file
        rowPage(p, 3, 1, pal::blue);
        break;
    case 1: { // a merge group: stacked files joined
        // The group picture draws a grey page behind and a blue page in front, with a teal disc
        // and a white plus. The white disc half a pixel larger gives the badge its edge.
        rowPage(p, 4, 0, pal::silverEdge);
        rowPage(p, 1, 2, pal::blue);
        disc(p, QPointF(12.5, 12.5), 4, pal::white);
        disc(p, QPointF(12.5, 12.5), 3.5, pal::teal);
        fillRect(p, R(10, 12, 5, 1), pal::white);
        fillRect(p, R(12, 10, 1, 5), pal::white);
        break;
    }
    case 2: // a member of a merge group
        rowPage(p, 3, 1, pal::teal);
        break;
    case 3:
        glyph(p, Glyph::Wand, R(0, 0, 16, 16), pal::purple);
        break;
    case 4:
        glyph(p, Glyph::Scissors, R(0, 0, 16, 16), pal::orangeDark);
        break;
    case 5:
        glyph(p, Glyph::Crop, R(0, 0, 16, 16), pal::tealDark);
        break;
    case 6: // a detail line
        fillRounded(p, R(6, 6, 4, 4), 1, pal::slate);
        break;
    }
    return image;
}

// ---------------------------------------------------------------- tray

QImage trayPicture(int tenths, int size)
{
    QImage image = newImage(size, size);
    Painter p(&image);
    // With size 22, the ring is 2.64 wide, on a radius of 11 - 1.32 - 0.88 = 8.8.
    const double s = size;
    const QPointF c(s / 2, s / 2);
    disc(p, c, s / 2, QBrush(vertical(R(0, 0, s, s), QColor(33, 92, 158), pal::navy)));
    const double ringW = s * 0.12;
    const double radius = s / 2 - ringW / 2 - s * 0.04;
    const QRectF arcRect(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(70, 110, 160), ringW, Qt::SolidLine, Qt::FlatCap));
    // The whole ring is drawn first as a dim track, and the progress arc is drawn over it.
    p.drawEllipse(arcRect);
    if (tenths > 0) {
        p.setPen(QPen(tenths == 10 ? pal::teal : pal::orange, ringW, Qt::SolidLine, Qt::FlatCap));
        // Qt arc angles are in sixteenths of a degree. The arc starts at twelve o'clock and runs
        // clockwise because the span is negative: each tenth is 36 degrees, so 5 gives a half
        // circle.
        p.drawArc(arcRect, 90 * 16, -tenths * 36 * 16);
    }
    p.setPen(Qt::NoPen);
    const double inner = radius - ringW / 2;
    // When the run is complete (10), the ring turns teal and a check takes the place of the play
    // triangle.
    if (tenths == 10) {
        glyph(p, Glyph::Check, R(c.x() - inner, c.y() - inner, 2 * inner, 2 * inner), pal::white);
    } else {
        const double h = inner * 1.05;
        playTriangle(p, R(c.x() - h * 0.36, c.y() - h / 2, h * 0.88, h), pal::white);
    }
    return image;
}

// ---------------------------------------------------------------- large pictures

// Soft mosaic tiles: the motif behind the product name.
void mosaic(QPainter &p, const QRectF &area, double tileSize, double gap, const QColor &a, const QColor &b,
            const std::function<double(double, double)> &alphaAt)
{
    // Because the seed is set here, every call restarts the same sequence, so splash and
    // background each get the same layout on every run.
    unsigned seed = 7;
    auto next = [&seed]() {
        // A linear congruential step on unsigned wrap-around; bits 16 to 30 divided by 32767 give
        // a value from 0 to 1.
        seed = seed * 1103515245u + 12345u;
        return static_cast<double>((seed >> 16) & 0x7fff) / 32767.0;
    };
    for (double y = area.top(); y < area.bottom(); y += tileSize + gap)
        for (double x = area.left(); x < area.right(); x += tileSize + gap) {
            // Two values are drawn for every tile, even for tiles that are skipped, so fading one
            // region out leaves the colours of the other tiles unchanged.
            const double r = next();
            // Each tile's opacity is the opacity asked for at its corner, scaled by a random 35 to
            // 100 percent.
            const double alpha = alphaAt(x, y) * (0.35 + 0.65 * next());
            if (alpha <= 0.01)
                continue;
            QColor c = mix(a, b, r);
            c.setAlphaF(static_cast<float>(std::min(1.0, alpha)));
            fillRounded(p, R(x, y, tileSize, tileSize), tileSize * 0.18, c);
        }
}

QImage splash()
{
    const int w = 450, h = 227;
    QImage image = newImage(w, h);
    Painter p(&image);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0.0, QColor(26, 70, 118));
    g.setColorAt(1.0, QColor(13, 36, 62));
    fillRect(p, R(0, 0, w, h), QColor(0, 0, 0));
    fillRect(p, R(0, 0, w, h), g);
    // Tiles are 16 plus a 4-pixel gap, so columns start at x = 250, 270 and on up to 430. The
    // opacity rises from 0 at the left edge to 0.55 at the right, so the first column is always
    // skipped.
    mosaic(p, R(250, 8, 200, 212), 16, 4, pal::teal, pal::blue,
           [](double x, double) { return std::clamp((x - 250) / 200.0, 0.0, 1.0) * 0.55; });
    // Application mark.
    const QImage icon = appIcon(104);
    // Six rounded rectangles, each one pixel larger and 12 alpha, stack into a soft shadow around
    // (80, 106), four pixels below the icon's centre at (80, 102).
    for (int i = 1; i <= 6; ++i)
        fillRounded(p, R(32 - i, 54 - i + 4, 96 + 2 * i, 96 + 2 * i), 21 + i, QColor(0, 0, 0, 12));
    p.drawImage(28, 50, icon);
    p.setPen(pal::white);
    p.setFont(font(50, true));
    p.drawText(QPointF(148, 113), QStringLiteral("Tessary"));
    p.setPen(QColor(150, 226, 220));
    p.setFont(font(17, false));
    p.drawText(QPointF(151, 141), QStringLiteral("Video & Audio Converter"));
    fillRounded(p, R(151, 153, 44, 4), 2, pal::orange);
    p.setPen(withAlpha(pal::white, 150));
    p.setFont(font(11, false));
    p.drawText(QPointF(28, 207), QStringLiteral("Convert, trim, crop and merge for every device"));
    // Hairline frame.
    p.setPen(QPen(withAlpha(pal::white, 40), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(R(0.5, 0.5, w - 1, h - 1));
    return image;
}

QImage background()
{
    const int w = 824, h = 528;
    QImage image = newImage(w, h);
    Painter p(&image);
    fillRect(p, R(0, 0, w, h), vertical(R(0, 0, w, h), QColor(246, 248, 251), QColor(229, 235, 242)));
    // Only the bottom 96 pixels get tiles, every 15 pixels; they fade in from nothing at y = 432
    // to 0.09 opacity at the bottom edge.
    mosaic(p, R(4, h - 96, w, 96), 12, 3, pal::blue, pal::teal,
           [h](double, double y) { return std::clamp((y - (h - 96)) / 96.0, 0.0, 1.0) * 0.09; });
    // A one-pixel white line along the top edge.
    fillRect(p, R(0, 0, w, 1), withAlpha(pal::white, 200));
    return image;
}

void drawSheetBig(QPainter &p, const QPointF &centre, double angle, const QColor &colour, Glyph g)
{
    p.save();
    // After translate and rotate, the page is drawn around its own centre, so the rotated sheets
    // in emptyList need no trigonometry; restore undoes the turn.
    p.translate(centre);
    p.rotate(angle);
    // The page is 60 by 76, with rounded corners of 4 and a 16-pixel folded corner at the top
    // right.
    const QRectF page(-30, -38, 60, 76);
    QPainterPath path;
    path.moveTo(page.left() + 4, page.top());
    path.lineTo(page.right() - 16, page.top());
    path.lineTo(page.right(), page.top() + 16);
    path.lineTo(page.right(), page.bottom() - 4);
    path.quadTo(page.right(), page.bottom(), page.right() - 4, page.bottom());
    path.lineTo(page.left() + 4, page.bottom());
    path.quadTo(page.left(), page.bottom(), page.left(), page.bottom() - 4);
    path.lineTo(page.left(), page.top() + 4);
    path.quadTo(page.left(), page.top(), page.left() + 4, page.top());
    path.closeSubpath();
    // A navy shadow copy, three pixels lower, is filled before the page itself.
    p.fillPath(path.translated(0, 3), withAlpha(pal::navy, 30));
    p.fillPath(path, pal::white);
    p.setPen(QPen(QColor(190, 202, 214), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    QPainterPath corner;
    corner.moveTo(page.right() - 16, page.top());
    corner.lineTo(page.right() - 16, page.top() + 16);
    corner.lineTo(page.right(), page.top() + 16);
    corner.closeSubpath();
    p.setPen(Qt::NoPen);
    p.fillPath(corner, QColor(222, 229, 236));
    disc(p, QPointF(0, -4), 17, colour);
    glyph(p, g, R(-13, -17, 26, 26), pal::white);
    fillRounded(p, R(-20, 22, 40, 5), 2.5, withAlpha(colour, 70));
    p.restore();
}

QImage emptyList(int w, int h)
{
    QImage image = newImage(w, h);
    Painter p(&image);
    fillRect(p, R(0, 0, w, h), pal::white);
    p.setPen(QPen(QColor(190, 204, 218), 1.5, Qt::DashLine));
    p.setBrush(QColor(247, 250, 252));
    p.drawRoundedRect(R(14.5, 14.5, w - 29, h - 29), 12, 12);
    // Three files fanned out above the middle, where the add button sits.
    drawSheetBig(p, QPointF(w / 2.0 - 44, 76), -14, pal::teal, Glyph::Note);
    drawSheetBig(p, QPointF(w / 2.0 + 44, 76), 14, pal::orange, Glyph::Film);
    drawSheetBig(p, QPointF(w / 2.0, 70), 0, pal::blue, Glyph::Play);
    p.setPen(pal::ink);
    p.setFont(font(15, true));
    // The two caption lines start 44 and 68 pixels below the middle; for the 300-pixel list these
    // are y = 194 and y = 218.
    p.drawText(R(20, h / 2.0 + 44, w - 40, 22), Qt::AlignHCenter | Qt::AlignVCenter,
               QStringLiteral("Add the video and audio files you want to convert"));
    p.setPen(pal::slate);
    p.setFont(font(12, false));
    p.drawText(R(20, h / 2.0 + 68, w - 40, 20), Qt::AlignHCenter | Qt::AlignVCenter,
               QStringLiteral("Then choose a profile for them and press Start."));
    return image;
}

// ---------------------------------------------------------------- profile bar

enum class Look { Normal, Hover, Pressed, Disabled };

void profileBand(QPainter &p, double top, Look look)
{
    // Each band is 489 by 21, the same size as the strips writeInterfacePictures cuts from the
    // 63-pixel picture.
    const QRectF band(0, top, 489, 21);
    QColor a, b;
    switch (look) {
    case Look::Hover:
        a = QColor(74, 152, 238);
        b = QColor(40, 114, 204);
        break;
    case Look::Pressed:
        a = QColor(24, 78, 150);
        b = QColor(34, 100, 182);
        break;
    default:
        a = QColor(54, 134, 224);
        b = QColor(28, 94, 176);
        break;
    }
    slabGradient(p, band, 3, pal::navy, a, b);
    // Pressed replaces the light top line with a dark one, so the band looks pushed in.
    if (look == Look::Pressed)
        fillRect(p, R(2, top + 1, 485, 1), withAlpha(pal::navy, 120));
    else
        fillRect(p, R(2, top + 1, 485, 1), withAlpha(pal::white, 70));
    // Divider and the chevron that says the bar opens a menu.
    fillRect(p, R(463, top + 4, 1, 13), withAlpha(pal::navy, 140));
    fillRect(p, R(464, top + 4, 1, 13), withAlpha(pal::white, 50));
    QPainterPath chevron;
    chevron.moveTo(472, top + 9);
    chevron.lineTo(476, top + 13);
    chevron.lineTo(480, top + 9);
    strokePath(p, chevron, QColor(248, 248, 248), 1.6);
}

// ---------------------------------------------------------------- buttons

// Round picture button of the player and the tools.
QImage roundButton(int size, Glyph g, Look look)
{
    QImage image = newImage(size, size);
    Painter p(&image);
    const QRectF r(0, 0, size, size);
    QColor edge, top, bottom, ink;
    switch (look) {
    case Look::Normal:
        edge = pal::line, top = pal::white, bottom = QColor(232, 238, 244), ink = pal::navy;
        break;
    case Look::Hover:
        edge = pal::blueDark, top = QColor(70, 148, 232), bottom = pal::blue, ink = pal::white;
        break;
    case Look::Pressed:
        edge = pal::navy, top = pal::blueDark, bottom = QColor(36, 104, 190), ink = pal::white;
        break;
    case Look::Disabled:
        edge = QColor(214, 222, 230), top = QColor(246, 248, 250), bottom = QColor(238, 242, 246),
        ink = QColor(176, 188, 200);
        break;
    }
    // The edge colour fills the whole disc, and the gradient disc one pixel smaller leaves a
    // one-pixel ring.
    disc(p, r.center(), size / 2.0, edge);
    disc(p, r.center(), size / 2.0 - 1, QBrush(vertical(r, top, bottom)));
    // The glyph takes 56 percent of the button: size 28 gives a 16-pixel glyph at offset 6, and
    // size 20 gives an 11-pixel glyph at offset round(4.5) = 5.
    const double gs = std::round(size * 0.56);
    const double o = std::round((size - gs) / 2);
    // Pressed moves the glyph half a pixel down.
    glyph(p, g, R(o, o + (look == Look::Pressed ? 0.5 : 0.0), gs, gs), ink);
    return image;
}

// Wide call-to-action button with a glyph and a caption.
QImage wideButton(int w, int h, const QString &caption, Glyph g, const QColor &base, Look look)
{
    QImage image = newImage(w, h);
    Painter p(&image);
    QColor top = mix(base, pal::white, 0.18), bottom = base, edge = mix(base, pal::ink, 0.35);
    QColor ink = pal::white;
    if (look == Look::Hover)
        top = mix(base, pal::white, 0.32), bottom = mix(base, pal::white, 0.12);
    else if (look == Look::Pressed)
        top = mix(base, pal::ink, 0.22), bottom = mix(base, pal::ink, 0.08);
    else if (look == Look::Disabled)
        top = QColor(234, 238, 242), bottom = QColor(222, 228, 234), edge = QColor(200, 208, 216),
        ink = QColor(160, 172, 184);
    const QRectF r(0, 0, w, h);
    // A navy copy one pixel lower sits under the body, which stops one pixel short of the bottom,
    // so a one-pixel shadow shows. Pressed makes it fully transparent.
    fillRounded(p, r.adjusted(0, 1, 0, 1), h * 0.2, withAlpha(pal::navy, look == Look::Pressed ? 0 : 40));
    slabGradient(p, r.adjusted(0, 0, 0, -1), h * 0.2, edge, top, bottom);
    if (look != Look::Pressed && look != Look::Disabled)
        fillRect(p, R(h * 0.2, 1, w - h * 0.4, 1), withAlpha(pal::white, 90));
    // The glyph, a gap of 0.2 of the height and the caption are measured together and centred as
    // one block. At h = 44 the glyph is round(20.24) = 20 and the gap is 8.8.
    const QFont f = font(h * 0.38, true);
    const double textW = QFontMetricsF(f).horizontalAdvance(caption);
    const double gs = std::round(h * 0.46);
    const double total = gs + h * 0.2 + textW;
    const double x0 = std::round((w - total) / 2);
    // Pressed moves the glyph and the caption one pixel down.
    const double dy = look == Look::Pressed ? 1 : 0;
    glyph(p, g, R(x0, std::round((h - 1 - gs) / 2) + dy, gs, gs), ink);
    p.setFont(f);
    p.setPen(ink);
    // The text box is four pixels wider than the measured advance, so rounding does not clip the
    // last letter.
    p.drawText(R(x0 + gs + h * 0.2, dy, textW + 4, h - 1), Qt::AlignLeft | Qt::AlignVCenter, caption);
    return image;
}

// Pin-shaped marker of the clip dialog's track.
QImage marker(const QColor &colour, Look look)
{
    QImage image = newImage(9, 13);
    Painter p(&image);
    QColor fill = colour;
    if (look == Look::Hover)
        fill = mix(colour, pal::white, 0.2);
    else if (look == Look::Pressed)
        fill = mix(colour, pal::ink, 0.25);
    else if (look == Look::Disabled)
        fill = QColor(196, 206, 216);
    QPainterPath pin;
    pin.moveTo(0, 1.5);
    pin.quadTo(0, 0, 1.5, 0);
    pin.lineTo(7.5, 0);
    pin.quadTo(9, 0, 9, 1.5);
    pin.lineTo(9, 8);
    pin.lineTo(4.5, 13);
    pin.lineTo(0, 8);
    pin.closeSubpath();
    // The outer pin is filled darker, and the inner pin, about one pixel smaller, is filled with a
    // gradient over it, which leaves a dark border.
    p.fillPath(pin, mix(fill, pal::ink, 0.3));
    QPainterPath inner;
    inner.moveTo(1, 2);
    inner.quadTo(1, 1, 2, 1);
    inner.lineTo(7, 1);
    inner.quadTo(8, 1, 8, 2);
    inner.lineTo(8, 7.6);
    inner.lineTo(4.5, 11.5);
    inner.lineTo(1, 7.6);
    inner.closeSubpath();
    p.fillPath(inner, vertical(R(0, 0, 9, 13), mix(fill, pal::white, 0.25), fill));
    return image;
}

// Round slider handle for the seek, volume and effect sliders.
QImage sliderHandle(Look look)
{
    QImage image = newImage(14, 14);
    Painter p(&image);
    QColor ringColour = pal::blue, centre = pal::white;
    if (look == Look::Hover)
        ringColour = QColor(70, 148, 232);
    else if (look == Look::Pressed)
        ringColour = pal::blueDark, centre = QColor(226, 236, 248);
    else if (look == Look::Disabled)
        ringColour = QColor(196, 206, 216), centre = QColor(246, 248, 250);
    // The shadow disc sits half a pixel lower and is transparent when disabled. The ring, of
    // radius 6.5 around a centre of radius 4, is 2.5 pixels wide.
    disc(p, QPointF(7, 7.5), 6.5, withAlpha(pal::navy, look == Look::Disabled ? 0 : 40));
    disc(p, QPointF(7, 7), 6.5, ringColour);
    disc(p, QPointF(7, 7), 4, centre);
    return image;
}

QImage speaker(bool on)
{
    QImage image = newImage(15, 12);
    Painter p(&image);
    const QColor c = pal::slate;
    QPainterPath s;
    s.moveTo(1, 4);
    s.lineTo(4, 4);
    s.lineTo(8, 0.5);
    s.lineTo(8, 11.5);
    s.lineTo(4, 8);
    s.lineTo(1, 8);
    s.closeSubpath();
    p.fillPath(s, c);
    if (on) {
        p.setPen(QPen(c, 1.2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // The spans run from -60 to +60 degrees around three o'clock, giving two sound waves to
        // the right of the cone.
        p.drawArc(R(6.5, 3, 5, 6), -60 * 16, 120 * 16);
        p.drawArc(R(6, 0.8, 8, 10.4), -60 * 16, 120 * 16);
    } else {
        QPainterPath x;
        x.moveTo(10, 3.5);
        x.lineTo(14, 8.5);
        x.moveTo(14, 3.5);
        x.lineTo(10, 8.5);
        strokePath(p, x, pal::red, 1.5);
    }
    return image;
}

QImage bar(const QColor &colour)
{
    // A 1 by 5 gradient strip, lighter at the top and a little darker at the bottom.
    QImage image = newImage(1, 5);
    Painter p(&image);
    fillRect(p, R(0, 0, 1, 5), vertical(R(0, 0, 1, 5), mix(colour, pal::white, 0.35), mix(colour, pal::ink, 0.1)));
    return image;
}

QImage uninstallPicture()
{
    QImage image = appIcon(32);
    Painter p(&image);
    // A red disc with a white rim and a white bar, drawn over the lower right corner of the
    // 32-pixel application icon.
    disc(p, QPointF(25, 25), 6.5, pal::white);
    disc(p, QPointF(25, 25), 5.5, pal::red);
    fillRect(p, R(22, 24, 6, 2), pal::white);
    return image;
}

// Normal returns an empty string, so its file has no suffix: buttons/play.png beside
// buttons/play_hover.png.
QString lookSuffix(Look look)
{
    switch (look) {
    case Look::Hover:
        return QStringLiteral("_hover");
    case Look::Pressed:
        return QStringLiteral("_pressed");
    case Look::Disabled:
        return QStringLiteral("_disabled");
    default:
        return QString();
    }
}

constexpr Look allLooks[] = {Look::Normal, Look::Hover, Look::Pressed, Look::Disabled};

} // namespace

void writeInterfacePictures(Writer &out)
{
    // Application icon in the sizes desktops ask for.
    out.save(appIcon(256), QStringLiteral("tessary.png"));
    for (int size : {16, 22, 24, 32, 48, 64, 128})
        out.save(appIcon(size), QStringLiteral("tessary_%1.png").arg(size));
    out.save(uninstallPicture(), QStringLiteral("uninstall.png"));

    // Tray: progress of the run in tenths, with a double-size companion for dense screens.
    for (int n = 0; n <= 10; ++n) {
        out.save(trayPicture(n, 22), QStringLiteral("tray_%1.png").arg(n));
        out.save(trayPicture(n, 44), QStringLiteral("tray_%1@2x.png").arg(n));
    }

    out.save(splash(), QStringLiteral("splash.png"));
    out.save(background(), QStringLiteral("background.png"));
    out.save(emptyList(515, 300), QStringLiteral("empty_list.png"));

    // Task list rows: normal pictures 0 and 1, state pictures 0 to 5.
    out.save(rowPicture(0), QStringLiteral("rows/normal_0.png"));
    out.save(rowPicture(1), QStringLiteral("rows/normal_1.png"));
    out.save(rowPicture(2), QStringLiteral("rows/state_0.png"));
    out.save(rowPicture(3), QStringLiteral("rows/state_1.png"));
    // state_2 uses the merge-group picture again, the same image as normal_1.
    out.save(rowPicture(1), QStringLiteral("rows/state_2.png"));
    out.save(rowPicture(4), QStringLiteral("rows/state_3.png"));
    out.save(rowPicture(5), QStringLiteral("rows/state_4.png"));
    out.save(rowPicture(6), QStringLiteral("rows/state_5.png"));

    // Profile menu groups and profile categories.
    out.save(tile16(pal::orange, Glyph::Clock), QStringLiteral("rootpro_0.png"));
    out.save(tile16(pal::blue, Glyph::Film), QStringLiteral("rootpro_1.png"));
    out.save(tile16(pal::teal, Glyph::Note), QStringLiteral("rootpro_2.png"));
    out.save(tile16(pal::purple, Glyph::User), QStringLiteral("rootpro_3.png"));
    out.save(barGlyph(Glyph::Film), QStringLiteral("imagelist3_0.png"));
    out.save(barGlyph(Glyph::Note), QStringLiteral("imagelist3_1.png"));
    out.save(barGlyph(Glyph::User), QStringLiteral("imagelist3_2.png"));

    // Profile bar: one picture with three bands, and each band on its own.
    {
        // The three bands are painted at y = 0, 21 and 42 into one 63-pixel picture. The painter
        // is ended before the strip is saved and cut into one file per band.
        QImage strip = newImage(489, 63);
        Painter p(&strip);
        profileBand(p, 0, Look::Normal);
        profileBand(p, 21, Look::Hover);
        profileBand(p, 42, Look::Pressed);
        p.end();
        out.save(strip, QStringLiteral("profile_bak.png"));
        out.save(strip.copy(0, 0, 489, 21), QStringLiteral("profile_bak_normal.png"));
        out.save(strip.copy(0, 21, 489, 21), QStringLiteral("profile_bak_hover.png"));
        out.save(strip.copy(0, 42, 489, 21), QStringLiteral("profile_bak_pressed.png"));
    }

    // Picture buttons, each in four looks.
    struct Round {
        const char *name;
        int size;
        Glyph glyph;
    };
    const Round rounds[] = {
        {"play", 28, Glyph::Play},           {"pause", 28, Glyph::Pause},
        {"stop", 28, Glyph::Stop},           {"shot", 28, Glyph::Camera},
        {"open", 20, Glyph::FolderOpen},     {"play_selection", 28, Glyph::PlaySelection},
        {"set_start", 28, Glyph::SetStart},  {"set_end", 28, Glyph::SetEnd},
        {"add_to_group", 28, Glyph::ArrowRight}, {"remove_from_group", 28, Glyph::ArrowLeft},
    };
    // Ten buttons in four looks each make 40 files.
    for (const Round &b : rounds)
        for (Look look : allLooks)
            out.save(roundButton(b.size, b.glyph, look),
                     QStringLiteral("buttons/%1%2.png").arg(QLatin1String(b.name), lookSuffix(look)));
    // Each look adds five files: two wide buttons, two markers and a slider handle.
    for (Look look : allLooks) {
        out.save(wideButton(132, 44, QStringLiteral("Start"), Glyph::Play, pal::orange, look),
                 QStringLiteral("buttons/start%1.png").arg(lookSuffix(look)));
        out.save(wideButton(168, 44, QStringLiteral("Add Files"), Glyph::Plus, pal::blue, look),
                 QStringLiteral("buttons/add_files%1.png").arg(lookSuffix(look)));
        out.save(marker(pal::teal, look), QStringLiteral("buttons/marker_start%1.png").arg(lookSuffix(look)));
        out.save(marker(pal::orange, look), QStringLiteral("buttons/marker_end%1.png").arg(lookSuffix(look)));
        out.save(sliderHandle(look), QStringLiteral("buttons/slider_handle%1.png").arg(lookSuffix(look)));
    }

    // Small pictures for the captioned buttons and menu entries.
    struct Small {
        const char *name;
        Glyph glyph;
        QColor colour;
    };
    const Small smalls[] = {
        {"icon_add", Glyph::Plus, pal::green},       {"icon_remove", Glyph::Minus, pal::red},
        {"icon_merge", Glyph::Merge, pal::blue},     {"icon_clip", Glyph::Scissors, pal::orangeDark},
        {"icon_effect", Glyph::Wand, pal::purple},   {"icon_crop", Glyph::Crop, pal::tealDark},
        {"icon_settings", Glyph::Gear, pal::slate},  {"icon_browse", Glyph::Folder, QColor(232, 160, 40)},
        {"icon_open", Glyph::FolderOpen, QColor(232, 160, 40)}, {"icon_info", Glyph::Film, pal::blue},
    };
    // These glyphs are drawn on a bare 16-pixel image, with no tile behind them, in the colour
    // given in the table.
    for (const Small &s : smalls) {
        QImage image = newImage(16, 16);
        Painter p(&image);
        glyph(p, s.glyph, R(0, 0, 16, 16), s.colour);
        p.end();
        out.save(image, QStringLiteral("buttons/%1.png").arg(QLatin1String(s.name)));
    }

    out.save(speaker(true), QStringLiteral("buttons/sound_on.png"));
    out.save(speaker(false), QStringLiteral("buttons/sound_off.png"));
    out.save(bar(pal::teal), QStringLiteral("play_bar.png"));
    out.save(bar(pal::orange), QStringLiteral("clip_bar.png"));
}

} // namespace art
