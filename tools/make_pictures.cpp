// Draws the editor's pictures into the resources folder:
//   image_background_startmenu.png, Trelmark_Logo_EN.png, player01..25.png,
//   and every flag and cup named in the list that make_template.py writes.
//
//   make_pictures --out DIR --list FILE
//
// Everything is drawn from code and the list, so a rebuild gives the same files.

#include <QBrush>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtMath>

#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The one error type of the tool: drawListed prefixes its message with the list file and line, and
// main prints it and exits with 1.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

QImage transparentImage(int w, int h)
{
    // Premultiplied ARGB filled with transparent, so every pixel a picture does not paint stays
    // see-through in the PNG.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void save(const QImage &image, const QString &dir, const QString &name)
{
    const QString path = QDir(dir).filePath(name);
    // A failed write throws instead of returning false, so one missing file stops the whole run.
    if (!image.save(path, "PNG"))
        throw Failure("cannot write " + path.toStdString());
}

QColor colour(const QString &text)
{
    QColor c;
    // Exactly two semicolons means "r;g;b" in decimal, such as "200;16;46"; any other text goes to
    // QColor::fromString, such as "#C8102E". A part that is not a number reads as 0 through toInt.
    if (text.count(';') == 2) {
        const QStringList parts = text.split(';');
        c = QColor(parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
    } else {
        c = QColor::fromString(text);
    }
    // Only an invalid QColor is rejected, with the text that caused it in the message.
    if (!c.isValid())
        throw Failure("bad colour \"" + text.toStdString() + "\"");
    return c;
}

QPolygonF starPolygon(QPointF centre, double outer, double rotationDeg = -90.0)
{
    QPolygonF star;
    // Ten points alternate between the outer radius and 0.382 of it: an outer radius of 10 puts
    // the inner corners at 3.82.
    const double inner = outer * 0.382;
    for (int i = 0; i < 10; ++i) {
        const double r = (i % 2) ? inner : outer;
        // 36 degrees apart; the default -90 puts point 0, a tip, straight up because y grows
        // downward. The even indexes 0, 2, 4, 6 and 8 are the tips.
        const double a = qDegreesToRadians(rotationDeg + i * 36.0);
        star << centre + QPointF(r * std::cos(a), r * std::sin(a));
    }
    return star;
}

// Light box blur of an image's pixels (used for soft shadows and glows).
QImage blurred(const QImage &source, int radius, int passes = 3)
{
    // Premultiplied pixels: a transparent pixel averages in as zero in every channel, so no hidden
    // colour bleeds into the edges.
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width(), h = image.height();
    // One buffer, as long as the larger side, is reused for every row and every column.
    std::vector<std::array<int, 4>> line(std::max(w, h));
    // Each pass runs over all columns, then all rows; three passes of a box blur by default soften
    // like a wider, rounder blur.
    for (int pass = 0; pass < passes; ++pass) {
        for (int horizontal = 0; horizontal < 2; ++horizontal) {
            // For rows, a run is w pixels long and there are h runs; for columns, the other way
            // round.
            const int length = horizontal ? w : h, count = horizontal ? h : w;
            for (int k = 0; k < count; ++k) {
                // Maps position i in run k to its pixel: scanLine(k)[i] for a row, scanLine(i)[k]
                // for a column.
                auto pixel = [&](int i) -> QRgb & {
                    auto *row = reinterpret_cast<QRgb *>(image.scanLine(horizontal ? k : i));
                    return row[horizontal ? i : k];
                };
                // The run is copied first, so the averages read unblurred values while the pixels
                // are written back in place.
                for (int i = 0; i < length; ++i) {
                    const QRgb p = pixel(i);
                    line[i] = {qAlpha(p), qRed(p), qGreen(p), qBlue(p)};
                }
                for (int i = 0; i < length; ++i) {
                    std::array<int, 4> sum{0, 0, 0, 0};
                    int n = 0;
                    // The window is clipped at the ends: with radius 1, pixel 0 averages 2 values
                    // and an inner pixel 3.
                    for (int j = std::max(0, i - radius); j <= std::min(length - 1, i + radius); ++j) {
                        for (int c = 0; c < 4; ++c)
                            sum[c] += line[j][c];
                        ++n;
                    }
                    // qRgba takes red, green, blue, alpha, so the alpha sum kept at index 0 goes
                    // last.
                    pixel(i) = qRgba(sum[1] / n, sum[2] / n, sum[3] / n, sum[0] / n);
                }
            }
        }
    }
    return image;
}

// ---------------------------------------------------------------------------
// Flags: a design is a list of drawing steps separated by "|" (see
// resources/template/flags.txt). x and y are fractions of width and height;
// radii, thicknesses and lengths are fractions of the height.

class FlagPainter {
public:
    // Saves the painter's state and moves its origin to the area's top-left, so fractions scale to
    // the area's own width and height; the destructor restores the state the caller had.
    FlagPainter(QPainter &p, QRectF area) : p_(p), w_(area.width()), h_(area.height())
    {
        p_.save();
        p_.translate(area.topLeft());
        p_.setPen(Qt::NoPen);
    }
    ~FlagPainter() { p_.restore(); }

    void paint(const QString &design)
    {
        // Steps are split on "|", empty ones skipped; each is simplified, split on spaces, and its
        // first word taken as the operation, so "h #fff #f00*2" runs "h" with args_ holding the
        // two colours. A step of only spaces gives an empty operation, which run rejects.
        for (const QString &step : design.split('|', Qt::SkipEmptyParts)) {
            args_ = step.simplified().split(' ');
            const QString op = args_.takeFirst();
            run(op);
        }
    }

private:
    QPainter &p_;
    double w_, h_;
    QStringList args_;

    // Throws on any text that does not parse as a double, naming it.
    double num(int i) const
    {
        bool ok = false;
        const double v = arg(i).toDouble(&ok);
        if (!ok)
            throw Failure("not a number: " + arg(i).toStdString());
        return v;
    }
    const QString &arg(int i) const
    {
        // Any index past the arguments throws, so a short step never reads past args_.
        if (i >= args_.size())
            throw Failure("too few arguments in flag step");
        return args_[i];
    }
    QColor col(int i) const { return colour(arg(i)); }
    // Reads two arguments from i; x scales by width and y by height, but len scales by height
    // alone: on a 150 x 100 flag, a radius of 0.25 is 25 pixels.
    QPointF pt(int i) const { return {num(i) * w_, num(i + 1) * h_}; }
    double len(int i) const { return num(i) * h_; }
    // Exact counts only; steps with optional arguments check their sizes themselves.
    void need(int n) const
    {
        if (args_.size() != n)
            throw Failure("flag step expects " + std::to_string(n) + " arguments");
    }

    // Every argument is a band, "colour" or "colour*weight" with weight 1 by default. On a
    // 100-pixel height, "h #fff #f00*2" has total 3: white covers 0 to 33.3 and red 33.3 to 100.
    // With no arguments nothing is painted.
    void bands(bool horizontal)
    {
        std::vector<std::pair<QColor, double>> parts;
        double total = 0;
        for (const QString &a : args_) {
            const QStringList cw = a.split('*');
            // A weight that does not parse reads as 0, giving that band no width apart from the
            // one-pixel overlap.
            const double weight = cw.size() > 1 ? cw[1].toDouble() : 1.0;
            parts.emplace_back(colour(cw[0]), weight);
            total += weight;
        }
        double at = 0;
        for (const auto &[c, weight] : parts) {
            const double from = at / total, to = (at + weight) / total;
            // Overlap by a pixel so that no seam shows between bands.
            const QRectF r = horizontal
                ? QRectF(0, from * h_, w_, (to - from) * h_ + 1)
                : QRectF(from * w_, 0, (to - from) * w_ + 1, h_);
            // fillRect uses neither pen nor brush, so the painter's current settings do not matter
            // here.
            p_.fillRect(r, c);
            at += weight;
        }
    }

    void fillPath(const QPainterPath &path, const QColor &c)
    {
        // Sets no pen first, so the filled shape never gets an outline from an earlier stroke.
        p_.setPen(Qt::NoPen);
        p_.setBrush(c);
        p_.drawPath(path);
    }

    void run(const QString &op)
    {
        if (op == "fill") {
            need(1);
            // fill colour: the whole area in one colour, usually as the first step so later steps
            // draw over it.
            p_.fillRect(QRectF(0, 0, w_, h_), col(0));
        } else if (op == "h" || op == "v") {
            bands(op == "h");
        } else if (op == "rect") {
            need(5);
            // rect x y w h colour: unlike len, the width scales by the area's width and the height
            // by its height.
            p_.fillRect(QRectF(num(0) * w_, num(1) * h_, num(2) * w_, num(3) * h_), col(4));
        } else if (op == "poly") {
            // poly colour x1 y1 x2 y2 x3 y3 ...: the colour and at least three points, so an odd
            // count of 7 or more.
            if (args_.size() < 7 || args_.size() % 2 == 0)
                throw Failure("poly expects a colour and point pairs");
            QPolygonF poly;
            for (int i = 1; i < args_.size(); i += 2)
                poly << pt(i);
            p_.setBrush(col(0));
            p_.drawPolygon(poly);
        } else if (op == "disc") {
            // disc cx cy r colour.
            need(4);
            p_.setBrush(col(3));
            p_.drawEllipse(pt(0), len(2), len(2));
        } else if (op == "ring") {
            need(5);
            // ring cx cy r thickness colour: only the stroke is drawn, centred on the radius, so
            // half the thickness falls inside the circle.
            p_.setBrush(Qt::NoBrush);
            p_.setPen(QPen(col(4), len(3)));
            p_.drawEllipse(pt(0), len(2), len(2));
            // The pen goes back to none, as the later steps expect.
            p_.setPen(Qt::NoPen);
        } else if (op == "star") {
            // star cx cy r colour [outline]: with a fifth argument, a star 1.25 times larger is
            // filled behind it in the outline colour.
            if (args_.size() != 4 && args_.size() != 5)
                throw Failure("star expects cx cy r colour [outline]");
            const QPolygonF star = starPolygon(pt(0), len(2));
            if (args_.size() == 5) {
                QPainterPath outline;
                outline.addPolygon(starPolygon(pt(0), len(2) * 1.25));
                fillPath(outline, col(4));
            }
            p_.setBrush(col(3));
            p_.drawPolygon(star);
        } else if (op == "crescent") {
            need(6);
            // crescent cx cy r innerR offset colour: the circle minus a second circle moved right
            // by the offset.
            QPainterPath outer, inner;
            outer.addEllipse(pt(0), len(2), len(2));
            inner.addEllipse(pt(0) + QPointF(len(4), 0), len(3), len(3));
            fillPath(outer.subtracted(inner), col(5));
        } else if (op == "line") {
            need(6);
            // line x1 y1 x2 y2 thickness colour; flat caps end the stroke at the two points, with
            // no extra length.
            QPen pen(col(5), len(4));
            pen.setCapStyle(Qt::FlatCap);
            p_.setPen(pen);
            p_.drawLine(pt(0), pt(2));
            p_.setPen(Qt::NoPen);
        } else if (op == "cross") {
            need(4);
            // cross x y thickness colour: one full-height and one full-width bar, each centred on
            // its line.
            const double t = len(2);
            p_.fillRect(QRectF(num(0) * w_ - t / 2, 0, t, h_), col(3));
            p_.fillRect(QRectF(0, num(1) * h_ - t / 2, w_, t), col(3));
        } else if (op == "plus") {
            // plus cx cy length thickness colour: two bars of the given length crossing at the
            // centre.
            need(5);
            const QPointF c = pt(0);
            const double l = len(2), t = len(3);
            p_.fillRect(QRectF(c.x() - l / 2, c.y() - t / 2, l, t), col(4));
            p_.fillRect(QRectF(c.x() - t / 2, c.y() - l / 2, t, l), col(4));
        } else if (op == "checks") {
            // checks x y w h cols rows colourA colourB: a zero or unreadable count draws nothing,
            // because toInt gives 0 and the loops do not run.
            need(8);
            const int cols = arg(4).toInt(), rows = arg(5).toInt();
            const double x = num(0) * w_, y = num(1) * h_;
            const double cw = num(2) * w_ / cols, ch = num(3) * h_ / rows;
            // Cells where row plus column is odd take the second colour; each cell is half a pixel
            // larger so no seams show.
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < cols; ++c)
                    p_.fillRect(QRectF(x + c * cw, y + r * ch, cw + 0.5, ch + 0.5),
                                col((r + c) % 2 ? 7 : 6));
        } else if (op == "sun") {
            // sun cx cy r rays colour: a triangle per ray, then a disc of 0.58 r over the rays'
            // bases.
            need(5);
            const QPointF c = pt(0);
            const double r = len(2);
            const int rays = arg(3).toInt();
            p_.setBrush(col(4));
            for (int i = 0; i < rays; ++i) {
                // Each ray's base spans 0.55 of the angle between rays: with 12 rays, 30 degrees
                // apart, the base covers 16.5 degrees at 0.55 r, and every odd ray reaches 0.9 r
                // instead of r.
                const double a = 2 * M_PI * i / rays, half = M_PI / rays * 0.55;
                QPolygonF ray;
                ray << c + QPointF(std::cos(a - half), std::sin(a - half)) * r * 0.55
                    << c + QPointF(std::cos(a), std::sin(a)) * r * (i % 2 ? 0.9 : 1.0)
                    << c + QPointF(std::cos(a + half), std::sin(a + half)) * r * 0.55;
                p_.drawPolygon(ray);
            }
            p_.drawEllipse(c, r * 0.58, r * 0.58);
        } else if (op == "arcstars") {
            // arcstars cx cy radius n starR a0 a1 colour: angles in degrees, with positive angles
            // up since y is negated.
            need(8);
            const QPointF c = pt(0);
            const double radius = len(2), r = len(4), a0 = num(5), a1 = num(6);
            const int n = arg(3).toInt();
            p_.setBrush(col(7));
            for (int i = 0; i < n; ++i) {
                // n stars spaced evenly from a0 to a1 inclusive: 3 stars from 0 to 180 stand at 0,
                // 90 and 180. max(1, n - 1) keeps a single star at a0 instead of dividing by zero.
                const double a = qDegreesToRadians(a0 + (a1 - a0) * i / std::max(1, n - 1));
                p_.drawPolygon(starPolygon(c + QPointF(radius * std::cos(a), -radius * std::sin(a)), r));
            }
        } else if (op == "stargrid") {
            // stargrid x y w h cols rows starR colour.
            need(8);
            const int cols = arg(4).toInt(), rows = arg(5).toInt();
            p_.setBrush(col(7));
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < cols; ++c) {
                    // Alternate rows are offset, as on a field of stars.
                    const double shift = (r % 2) ? 0.5 : 0.0;
                    // Even rows place star c at (c + 0.25) / cols of the width, odd rows at (c +
                    // 0.5) / cols; each row sits at its own vertical middle.
                    const double cx = (num(0) + num(2) * (c + 0.25 + shift * 0.5) / cols) * w_;
                    const double cy = (num(1) + num(3) * (r + 0.5) / rows) * h_;
                    p_.drawPolygon(starPolygon({cx, cy}, len(6)));
                }
        } else if (op == "pentagram") {
            need(5);
            // pentagram cx cy r thickness colour: only the lines of the star are stroked.
            const QPolygonF star = starPolygon(pt(0), len(2));
            // Visiting every second tip of the star polygon (0, 4, 8, 2, 6, back to 0) traces the
            // five lines as one polyline; miter joins keep the points sharp.
            QPolygonF path;
            for (int k : {0, 4, 8, 2, 6, 0})
                path << star[k];
            QPen pen(col(4), len(3));
            pen.setJoinStyle(Qt::MiterJoin);
            p_.setPen(pen);
            p_.setBrush(Qt::NoBrush);
            p_.drawPolyline(path);
            p_.setPen(Qt::NoPen);
        } else if (op == "unionjack") {
            need(4);
            // unionjack x y w h: the region is given in fractions like rect.
            unionJack(QRectF(num(0) * w_, num(1) * h_, num(2) * w_, num(3) * h_));
        } else if (op == "maple") {
            need(4);
            // maple cx cy size colour.
            maple(pt(0), len(2), col(3));
        } else if (op == "taegeuk") {
            need(5);
            // taegeuk cx cy r upperColour lowerColour.
            taegeuk(pt(0), len(2), col(3), col(4));
        } else if (op == "serrate") {
            need(4);
            // serrate x depth n colour: the area left of x, filled, with an edge zig-zagging n
            // times between x - depth and x + depth.
            const double x = num(0) * w_, d = len(1);
            const int n = arg(2).toInt();
            QPolygonF band;
            band << QPointF(0, 0);
            for (int k = 0; k < n; ++k) {
                band << QPointF(x - d, k * h_ / n) << QPointF(x + d, (k + 0.5) * h_ / n);
            }
            band << QPointF(x - d, h_) << QPointF(0, h_);
            p_.setBrush(col(3));
            p_.drawPolygon(band);
        } else {
            // Any other word stops the run; drawListed adds the list's file and line to the
            // message.
            throw Failure("unknown flag step \"" + op.toStdString() + "\"");
        }
    }

    void unionJack(const QRectF &r)
    {
        p_.save();
        // Clipped to its region, since the square caps and wide diagonals would otherwise spill
        // outside.
        p_.setClipRect(r, Qt::IntersectClip);
        p_.fillRect(r, QColor("#012169"));
        // Every width is a multiple of a thirtieth of the region's height: 6 and 2 units for the
        // diagonals, 10 and 6 for the upright cross.
        const double u = r.height() / 30.0;
        auto diagonal = [&](double width, const QColor &c) {
            QPen pen(c, width);
            pen.setCapStyle(Qt::SquareCap);
            p_.setPen(pen);
            p_.drawLine(r.topLeft(), r.bottomRight());
            p_.drawLine(r.bottomLeft(), r.topRight());
        };
        // The wide white diagonals first, then the narrow red ones over them, so white shows on
        // both sides of the red.
        diagonal(6 * u, Qt::white);
        diagonal(2 * u, QColor("#C8102E"));
        p_.setPen(Qt::NoPen);
        const QPointF c = r.center();
        p_.fillRect(QRectF(c.x() - 5 * u, r.top(), 10 * u, r.height()), Qt::white);
        p_.fillRect(QRectF(r.left(), c.y() - 5 * u, r.width(), 10 * u), Qt::white);
        p_.fillRect(QRectF(c.x() - 3 * u, r.top(), 6 * u, r.height()), QColor("#C8102E"));
        p_.fillRect(QRectF(r.left(), c.y() - 3 * u, r.width(), 6 * u), QColor("#C8102E"));
        p_.restore();
        // restore brings back the pen from the save; it is set to none again for the steps that
        // follow.
        p_.setPen(Qt::NoPen);
    }

    // size scales the unit box, so the leaf spans about size in each direction around c.
    void maple(QPointF c, double size, const QColor &col)
    {
        // Right half of a stylised maple leaf, top to stem, in a unit box.
        static const double half[][2] = {
            {0.00, -0.50}, {0.08, -0.34}, {0.17, -0.38}, {0.13, -0.12}, {0.28, -0.28},
            {0.31, -0.20}, {0.44, -0.23}, {0.40, -0.10}, {0.48, -0.04}, {0.26, 0.12},
            {0.30, 0.22},  {0.05, 0.18},  {0.035, 0.42},
        };
        QPolygonF leaf;
        // The table is walked forward for the right half, then back from its last entry to entry 1
        // with x negated, so the top point (x 0) is not doubled: 13 entries give 25 vertices.
        for (const auto &p : half)
            leaf << c + QPointF(p[0], p[1]) * size;
        for (int i = int(std::size(half)) - 1; i >= 1; --i)
            leaf << c + QPointF(-half[i][0], half[i][1]) * size;
        p_.setBrush(col);
        p_.drawPolygon(leaf);
    }

    void taegeuk(QPointF c, double r, const QColor &upper, const QColor &lower)
    {
        // Everything is drawn around the centre in a coordinate system turned by 33.7 degrees;
        // restore undoes the turn.
        p_.save();
        p_.translate(c);
        p_.rotate(33.7);
        p_.setBrush(lower);
        // The whole disc in the lower colour; the next path covers its top half in the upper
        // colour.
        p_.drawEllipse(QPointF(0, 0), r, r);
        QPainterPath top;
        top.moveTo(-r, 0);
        // From the left end, an arc starting at 180 degrees and sweeping -180 passes over the top
        // to the right end.
        top.arcTo(QRectF(-r, -r, 2 * r, 2 * r), 180, -180);
        top.closeSubpath();
        fillPath(top, upper);
        p_.setBrush(upper);
        // A half-radius circle in the upper colour on the left and one in the lower colour on the
        // right bend the straight split into an S.
        p_.drawEllipse(QPointF(-r / 2, 0), r / 2, r / 2);
        p_.setBrush(lower);
        p_.drawEllipse(QPointF(r / 2, 0), r / 2, r / 2);
        p_.restore();
    }
};

QImage drawDesign(const QString &design, QSize size, QRectF area)
{
    // The canvas size and the design's area are separate, so a design can cover only part of the
    // image, as hexFlag needs.
    QImage image = transparentImage(size.width(), size.height());
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The FlagPainter is a temporary: it restores the painter at the end of this statement.
    FlagPainter(p, area).paint(design);
    return image;
}

// Soft light from the top and shade at the bottom, as on a printed badge.
void paintSheen(QPainter &p, const QPainterPath &shape)
{
    // The gradient runs from the shape's bounding box's top to its bottom: white at 70 alpha
    // fading out by 45 percent, then black growing to 45 alpha at the bottom.
    const QRectF r = shape.boundingRect();
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0.0, QColor(255, 255, 255, 70));
    g.setColorAt(0.45, QColor(255, 255, 255, 10));
    g.setColorAt(0.55, QColor(0, 0, 0, 0));
    g.setColorAt(1.0, QColor(0, 0, 0, 45));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPath(shape);
}

// A rectangular flag with a sheen and a thin dark frame.
QImage framedFlag(const QString &design, int w, int h, qreal frame)
{
    // The design fills the whole canvas; sheen and frame are painted over it.
    QImage image = drawDesign(design, {w, h}, QRectF(0, 0, w, h));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath all;
    all.addRect(0, 0, w, h);
    paintSheen(p, all);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 0, 0, 110), frame));
    // The frame is inset by half its width so the whole stroke lies inside: a 2-pixel frame on 118
    // pixels is drawn from 1 to 117.
    p.drawRect(QRectF(frame / 2, frame / 2, w - frame, h - frame));
    return image;
}

QImage squareFlag(const QString &design)
{
    // 118 x 118 with a 2-pixel frame.
    return framedFlag(design, 118, 118, 2);
}

QImage rectFlag(const QString &design)
{
    // 150 x 100, a 3 : 2 rectangle, with a 1.5-pixel frame.
    return framedFlag(design, 150, 100, 1.5);
}

QImage hexFlag(const QString &design)
{
    // A flat-topped hexagon; everything outside it stays transparent.
    const int s = 118;
    const QPointF c(s / 2.0, s / 2.0);
    const double r = 56.0;
    QPolygonF hex;
    // Corners every 60 degrees from 0 put two corners on the horizontal axis and flat edges at the
    // top and bottom: with radius 56 around (59, 59), x runs from 3 to 115 and y about 48.5 either
    // side of 59.
    for (int i = 0; i < 6; ++i) {
        const double a = qDegreesToRadians(60.0 * i);
        hex << c + QPointF(r * std::cos(a), r * std::sin(a));
    }
    QPainterPath shape;
    shape.addPolygon(hex);
    shape.closeSubpath();
    // The design is drawn into the hexagon's bounding box, so its fractions refer to that box, not
    // to the whole canvas.
    const QRectF area = shape.boundingRect();
    const QImage art = drawDesign(design, {s, s}, area);

    QImage image = transparentImage(s, s);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Shadow under the badge.
    QImage shadow = transparentImage(s, s);
    {
        QPainter sp(&shadow);
        sp.setRenderHint(QPainter::Antialiasing);
        sp.setPen(Qt::NoPen);
        sp.setBrush(QColor(0, 0, 0, 110));
        // The shadow is the shape moved 1.5 pixels down, lightly blurred with radius 1 in 2
        // passes.
        sp.drawPath(shape.translated(0, 1.5));
    }
    p.drawImage(0, 0, blurred(shadow, 1, 2));
    // Filling the path with the design as its brush keeps the edge antialiased.
    p.setPen(Qt::NoPen);
    // The image brush lines up with the painter's origin, and art has the canvas's size, so each
    // pixel of the design lands where drawDesign put it.
    p.setBrush(QBrush(art));
    p.drawPath(shape);
    paintSheen(p, shape);
    p.setBrush(Qt::NoBrush);
    // A dark edge on the hexagon's outline, then a faint light line on a copy scaled to 95.5
    // percent around the centre, just inside it.
    p.setPen(QPen(QColor(20, 24, 32, 200), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(shape);
    p.setPen(QPen(QColor(255, 255, 255, 60), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QTransform inset;
    inset.translate(c.x(), c.y());
    inset.scale(0.955, 0.955);
    inset.translate(-c.x(), -c.y());
    p.drawPath(inset.map(shape));
    return image;
}

// ---------------------------------------------------------------------------
// Trophies for the regions' tournaments.

QImage cup(const QColor &band, const QString &label)
{
    // A 96 x 128 picture; band colours the plinth and label is written on it.
    const int w = 96, h = 128;
    QImage image = transparentImage(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient gold(0, 0, w, 0);
    gold.setColorAt(0.0, QColor("#7A5C12"));
    gold.setColorAt(0.3, QColor("#F7E27A"));
    gold.setColorAt(0.55, QColor("#D4AF37"));
    gold.setColorAt(1.0, QColor("#6E520F"));
    const QPen edge(QColor(60, 42, 8), 1.6);

    // Handles behind the bowl.
    p.setBrush(Qt::NoBrush);
    // Each handle is drawn twice, 9 pixels wide in dark and 6 wide in gold over it, leaving a
    // 1.5-pixel dark edge on both sides.
    p.setPen(QPen(QColor(60, 42, 8), 9, Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree: starting at 90 and sweeping 180 gives the left half of
    // the ellipse; the right handle starts at -90.
    p.drawArc(QRectF(8, 14, 30, 36), 90 * 16, 180 * 16);
    p.drawArc(QRectF(w - 38, 14, 30, 36), -90 * 16, 180 * 16);
    p.setPen(QPen(QBrush(gold), 6, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(8, 14, 30, 36), 90 * 16, 180 * 16);
    p.drawArc(QRectF(w - 38, 14, 30, 36), -90 * 16, 180 * 16);

    QPainterPath bowl;
    bowl.moveTo(18, 8);
    bowl.lineTo(w - 18, 8);
    bowl.cubicTo(w - 18, 50, w - 30, 66, w / 2.0 + 6, 72);
    bowl.lineTo(w / 2.0 - 6, 72);
    bowl.cubicTo(30, 66, 18, 50, 18, 8);
    p.setPen(edge);
    p.setBrush(gold);
    p.drawPath(bowl);
    p.setBrush(QColor(255, 255, 255, 60));
    p.setPen(Qt::NoPen);
    // A pale ellipse on the bowl's left side as a highlight, without an outline.
    p.drawEllipse(QRectF(28, 14, 10, 34));
    p.setPen(edge);
    p.setBrush(QColor("#5C4409"));
    // A dark ellipse over the bowl's top edge shows its opening.
    p.drawEllipse(QRectF(18, 4, w - 36, 9));

    QPainterPath stem;
    stem.moveTo(w / 2.0 - 6, 72);
    stem.lineTo(w / 2.0 + 6, 72);
    stem.lineTo(w / 2.0 + 5, 88);
    stem.cubicTo(w / 2.0 + 14, 92, w / 2.0 + 16, 96, w / 2.0 + 18, 98);
    stem.lineTo(w / 2.0 - 18, 98);
    stem.cubicTo(w / 2.0 - 16, 96, w / 2.0 - 14, 92, w / 2.0 - 5, 88);
    stem.closeSubpath();
    p.setBrush(gold);
    p.drawPath(stem);

    QLinearGradient plinth(0, 98, 0, 124);
    plinth.setColorAt(0, band.lighter(125));
    plinth.setColorAt(1, band.darker(160));
    p.setBrush(plinth);
    // The plinth's gradient runs from a lighter to a darker shade of the band colour, top to
    // bottom.
    p.drawRoundedRect(QRectF(22, 98, w - 44, 26), 3, 3);
    p.setPen(QColor(255, 255, 255, 235));
    QFont font("DejaVu Sans", 9, QFont::Bold);
    // The pixel size replaces the point size given to the constructor, so the label's size does
    // not depend on the screen's resolution.
    font.setPixelSize(12);
    p.setFont(font);
    // The label is centred in the plinth's 52 x 26 rectangle.
    p.drawText(QRectF(22, 98, w - 44, 26), Qt::AlignCenter, label);
    return image;
}

// ---------------------------------------------------------------------------
// Player avatars: head and shoulders in a team shirt on a rounded tile.

enum Hair { Crop, Buzz, Curls, Long, Bald, Quiff, Parted, Braids };
// Beard and Shirt choose the shapes player draws; Hair also decides which hair is drawn behind the
// head.
enum Beard { NoBeard, Stubble, FullBeard, Goatee };
enum Shirt { Plain, Stripes, Hoops, Sash, Halves };

// One picture's choices: skin and hairColour are indexes into the two tables below, shirt, trim
// and tile are colour names, and number is the printed shirt number.
struct Avatar {
    int skin;
    Hair hair;
    int hairColour;
    Beard beard;
    const char *shirt;
    const char *trim;
    Shirt pattern;
    const char *tile;
    int number;
};

// Six entries each: every skin and hairColour index in kAvatars must be 0 to 5.
const char *const kSkins[] = {"#F6D5C3", "#EAC0A0", "#D9A57E", "#B98058", "#8D5A3B", "#5E3A26"};
const char *const kHairColours[] = {"#1E1A18", "#3B2418", "#6B4226", "#D8B46A", "#A4502A", "#9E9E9E"};

// One entry for each of the 25 pictures main writes, in file order.
const Avatar kAvatars[25] = {
    {0, Crop, 3, NoBeard, "#C8102E", "#FFFFFF", Plain, "#2B3A55", 9},
    {3, Curls, 0, Stubble, "#1D4E9E", "#F2C230", Stripes, "#3E2F4F", 10},
    {5, Buzz, 0, Goatee, "#F2F2F2", "#0B1A33", Plain, "#1F4A3A", 4},
    {1, Parted, 2, NoBeard, "#0B8043", "#FFFFFF", Hoops, "#4A3322", 7},
    {4, Braids, 0, NoBeard, "#F07F1A", "#111111", Plain, "#23344D", 11},
    {2, Quiff, 1, FullBeard, "#6CACE4", "#FFFFFF", Plain, "#503A2A", 5},
    {0, Long, 4, Stubble, "#7A1F3D", "#6CACE4", Halves, "#2C2F3A", 8},
    {3, Bald, 0, FullBeard, "#222222", "#F2C230", Stripes, "#5A2A2A", 1},
    {1, Crop, 0, NoBeard, "#F2C230", "#1D4E9E", Plain, "#2A4560", 14},
    {5, Curls, 0, NoBeard, "#0B8043", "#F2C230", Sash, "#3A3550", 19},
    {2, Parted, 0, Stubble, "#C8102E", "#0B1A33", Stripes, "#234236", 6},
    {0, Buzz, 2, NoBeard, "#5B2C83", "#FFFFFF", Plain, "#4D3A2E", 3},
    {4, Quiff, 0, Goatee, "#F2F2F2", "#C8102E", Sash, "#27324A", 17},
    {1, Long, 3, NoBeard, "#1D4E9E", "#FFFFFF", Hoops, "#55402F", 21},
    {3, Crop, 1, Stubble, "#F07F1A", "#FFFFFF", Plain, "#1E3D4C", 12},
    {0, Bald, 5, FullBeard, "#0B1A33", "#F2F2F2", Plain, "#4B2E3C", 2},
    {2, Curls, 1, NoBeard, "#F2F2F2", "#0B8043", Halves, "#2F3D2A", 16},
    {5, Quiff, 0, Stubble, "#C8102E", "#F2C230", Plain, "#30304A", 23},
    {1, Braids, 2, NoBeard, "#6CACE4", "#0B1A33", Stripes, "#4A3A30", 13},
    {4, Crop, 0, FullBeard, "#F2C230", "#0B8043", Plain, "#283848", 18},
    {0, Parted, 4, NoBeard, "#1D4E9E", "#C8102E", Sash, "#3D2B2B", 15},
    {2, Long, 0, Goatee, "#222222", "#FFFFFF", Stripes, "#23402F", 20},
    {3, Buzz, 5, Stubble, "#7A1F3D", "#F2C230", Plain, "#3A4255", 22},
    {5, Bald, 0, NoBeard, "#0B8043", "#FFFFFF", Hoops, "#4E3426", 10},
    {1, Quiff, 3, NoBeard, "#F07F1A", "#0B1A33", Halves, "#2B2F45", 7},
};

// The picker draws a picture unscaled in a 100 x 100 cell, 5 pixels above its centre, over the
// chosen cell's grey mark: at 80 x 80 every picture is whole and the mark shows around the chosen one.
constexpr int kPlayerPictureSize = 80;

QImage player(const Avatar &a)
{
    // Everything is drawn in a 100 x 100 system scaled by 0.8 to the 80-pixel picture.
    const int s = 100;  // the drawing's own units, scaled to the picture's size
    QImage image = transparentImage(kPlayerPictureSize, kPlayerPictureSize);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(double(kPlayerPictureSize) / s, double(kPlayerPictureSize) / s);

    QPainterPath tile;
    tile.addRoundedRect(QRectF(1, 1, s - 2, s - 2), 14, 14);
    QRadialGradient back(QPointF(50, 35), 75);
    back.setColorAt(0, QColor(a.tile).lighter(165));
    back.setColorAt(1, QColor(a.tile).darker(120));
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawPath(tile);
    // From here on, everything is clipped to the rounded tile, until clipping is turned off for
    // the tile's edge.
    p.setClipPath(tile);

    const QColor skin(kSkins[a.skin]), skinShade = skin.darker(118);
    const QColor hair(kHairColours[a.hairColour]);
    const QColor shirt(a.shirt), trim(a.trim);

    // Long hair and braids fall behind the head and neck.
    p.setBrush(hair);
    // Drawn before the shirt and the head, so only the parts that stick out beside them stay
    // visible.
    if (a.hair == Long) {
        QPainterPath back;
        back.addRoundedRect(QRectF(30, 26, 40, 50), 16, 16);
        p.drawPath(back);
    } else if (a.hair == Braids) {
        for (double x : {31.0, 36.0, 64.0, 69.0})
            p.drawRoundedRect(QRectF(x - 2.5, 36, 5, 38), 2.5, 2.5);
    }

    // Shirt.
    QPainterPath body;
    body.moveTo(8, s);
    body.cubicTo(10, 84, 18, 76, 38, 72);
    body.lineTo(62, 72);
    body.cubicTo(82, 76, 90, 84, 92, s);
    body.closeSubpath();
    QLinearGradient cloth(0, 70, 0, s);
    cloth.setColorAt(0, shirt.lighter(115));
    cloth.setColorAt(1, shirt.darker(125));
    p.setBrush(cloth);
    p.drawPath(body);
    p.save();
    // The pattern is clipped to the shirt's shape on top of the tile's clip; restore removes only
    // the shirt's.
    p.setClipPath(body, Qt::IntersectClip);
    QColor patternColour = trim;
    patternColour.setAlpha(220);
    switch (a.pattern) {
    case Stripes:
        // Five stripes, 7 wide, at x 14, 30, 46, 62 and 78.
        for (double x = 14; x < 90; x += 16)
            p.fillRect(QRectF(x, 70, 7, 30), patternColour);
        break;
    case Hoops:
        // Two hoops, 6 high, at y 78 and 90.
        for (double y = 78; y < s; y += 12)
            p.fillRect(QRectF(0, y, s, 6), patternColour);
        break;
    case Sash: {
        QPen sash(patternColour, 10);
        p.setPen(sash);
        // The sash runs past the bottom of the picture; the clip cuts it at the shirt's edge.
        p.drawLine(QPointF(24, 72), QPointF(80, s + 4));
        p.setPen(Qt::NoPen);
        break;
    }
    case Halves:
        p.fillRect(QRectF(50, 70, 50, 30), patternColour);
        break;
    case Plain:
        break;
    }
    p.restore();
    p.setBrush(Qt::NoBrush);
    // The outline goes over the pattern, so the pattern's ends at the shirt's edge are covered.
    p.setPen(QPen(shirt.darker(160), 1.2));
    p.drawPath(body);

    // Neck and collar.
    p.setPen(Qt::NoPen);
    p.setBrush(skinShade);
    p.drawRoundedRect(QRectF(42, 56, 16, 20), 5, 5);
    QPainterPath collar;
    collar.moveTo(38, 72);
    collar.quadTo(50, 86, 62, 72);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(trim, 3.2, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(collar);

    // Shirt number.
    QFont font("DejaVu Sans", 8, QFont::Bold);
    font.setPixelSize(13);
    p.setFont(font);
    // On a plain shirt the number takes the trim colour; over any pattern it is white.
    p.setPen(a.pattern == Plain ? trim : QColor(255, 255, 255));
    p.drawText(QRectF(58, 82, 24, 16), Qt::AlignCenter, QString::number(a.number));

    // Head and ears.
    p.setPen(Qt::NoPen);
    p.setBrush(skinShade);
    // The ears are drawn before the face, so the face's ellipse covers their inner halves.
    p.drawEllipse(QPointF(33, 45), 4, 6);
    p.drawEllipse(QPointF(67, 45), 4, 6);
    QRadialGradient face(QPointF(46, 38), 26);
    face.setColorAt(0, skin.lighter(108));
    face.setColorAt(1, skinShade);
    p.setBrush(face);
    p.drawEllipse(QPointF(50, 43), 17, 21);

    // Beard under the hair line of the face features.
    QColor beardColour = hair;
    if (a.beard == Stubble) {
        beardColour.setAlpha(90);
        QPainterPath stubble;
        stubble.moveTo(34, 44);
        stubble.cubicTo(34, 62, 44, 64, 50, 64);
        stubble.cubicTo(56, 64, 66, 62, 66, 44);
        stubble.cubicTo(62, 56, 56, 56, 50, 56);
        stubble.cubicTo(44, 56, 38, 56, 34, 44);
        p.setBrush(beardColour);
        p.drawPath(stubble);
    } else if (a.beard == FullBeard) {
        QPainterPath full;
        full.moveTo(33, 40);
        full.cubicTo(32, 62, 42, 67, 50, 67);
        full.cubicTo(58, 67, 68, 62, 67, 40);
        full.cubicTo(64, 52, 58, 54, 50, 54);
        full.cubicTo(42, 54, 36, 52, 33, 40);
        p.setBrush(beardColour);
        p.drawPath(full);
    } else if (a.beard == Goatee) {
        p.setBrush(beardColour);
        p.drawRoundedRect(QRectF(46.5, 58.5, 7, 6.5), 3, 3);
        QPainterPath moustache;
        moustache.moveTo(44, 54.5);
        moustache.quadTo(50, 50.5, 56, 54.5);
        moustache.quadTo(50, 52.8, 44, 54.5);
        p.drawPath(moustache);
    }

    // Hair on top.
    p.setBrush(hair);
    // The top hair comes after the face and beard, so it covers the forehead's upper edge.
    switch (a.hair) {
    // Crop, Long and Braids share the top; Long and Braids added their back parts earlier.
    case Crop:
    case Long:
    case Braids: {
        QPainterPath top;
        top.moveTo(32, 44);
        top.cubicTo(30, 22, 42, 18, 50, 18);
        top.cubicTo(62, 18, 71, 24, 68, 44);
        top.cubicTo(66, 34, 60, 30, 50, 30);
        top.cubicTo(40, 30, 34, 34, 32, 44);
        p.drawPath(top);
        break;
    }
    case Buzz: {
        QColor fade = hair;
        fade.setAlpha(170);
        p.setBrush(fade);
        QPainterPath top;
        top.moveTo(33.5, 38);
        top.cubicTo(34, 24, 42, 21.5, 50, 21.5);
        top.cubicTo(58, 21.5, 66, 24, 66.5, 38);
        top.cubicTo(62, 30, 56, 29, 50, 29);
        top.cubicTo(44, 29, 38, 30, 33.5, 38);
        p.drawPath(top);
        break;
    }
    case Curls:
        for (int i = 0; i < 9; ++i) {
            // Nine circles at 200 to 340 degrees, 17.5 apart, on an ellipse around (50, 34), then
            // one flatter ellipse over the crown.
            const double a = qDegreesToRadians(200.0 + i * 17.5);
            p.drawEllipse(QPointF(50 + 16 * std::cos(a), 34 + 14 * std::sin(a)), 7.5, 7.5);
        }
        p.drawEllipse(QPointF(50, 24), 13, 8);
        break;
    case Quiff: {
        QPainterPath top;
        top.moveTo(33, 40);
        top.cubicTo(30, 20, 44, 12, 56, 13);
        top.cubicTo(66, 14, 70, 24, 67, 40);
        top.cubicTo(64, 30, 58, 28, 50, 29);
        top.cubicTo(42, 30, 36, 33, 33, 40);
        p.drawPath(top);
        break;
    }
    case Parted: {
        QPainterPath top;
        top.moveTo(33, 42);
        top.cubicTo(31, 22, 42, 18, 52, 19);
        top.cubicTo(64, 20, 70, 26, 67, 42);
        top.cubicTo(64, 32, 52, 27, 42, 34);
        top.cubicTo(38, 36, 35, 38, 33, 42);
        p.drawPath(top);
        p.setPen(QPen(hair.lighter(140), 1));
        p.drawLine(QPointF(43, 21), QPointF(41, 30));
        p.setPen(Qt::NoPen);
        break;
    }
    case Bald:
        // No hair: a faint white highlight on the head instead.
        p.setBrush(QColor(255, 255, 255, 55));
        p.drawEllipse(QPointF(44, 28), 5, 3);
        break;
    }

    // Face.
    const QColor eyes(30, 24, 20);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(43.5, 43), 3.2, 2.2);
    p.drawEllipse(QPointF(56.5, 43), 3.2, 2.2);
    p.setBrush(eyes);
    p.drawEllipse(QPointF(43.8, 43.2), 1.6, 1.8);
    p.drawEllipse(QPointF(56.8, 43.2), 1.6, 1.8);
    // The eyebrows take a darker hair colour, or a darker skin colour when there is no hair.
    p.setPen(QPen(a.hair == Bald ? skin.darker(170) : hair.darker(110), 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(40, 38.5), QPointF(46.5, 37.8));
    p.drawLine(QPointF(53.5, 37.8), QPointF(60, 38.5));
    p.setPen(QPen(skin.darker(140), 1.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(50, 44), QPointF(48.6, 50.5));
    p.drawLine(QPointF(48.6, 50.5), QPointF(51.2, 50.8));
    p.setPen(QPen(QColor(120, 50, 45), 1.5, Qt::SolidLine, Qt::RoundCap));
    QPainterPath mouth;
    mouth.moveTo(45, 55);
    mouth.quadTo(50, 58.5, 55, 55);
    p.setBrush(Qt::NoBrush);
    p.drawPath(mouth);

    // Tile edge.
    p.setClipping(false);
    p.setPen(QPen(QColor(255, 255, 255, 45), 1.5));
    p.drawPath(tile);
    return image;
}

// ---------------------------------------------------------------------------
// Start menu backdrop: a floodlit stadium at night. The menu writes yellow
// labels over the lower part and the logo at the top, so both areas stay calm.

QImage background()
{
    // The one opaque picture: the sky gradient fills every pixel before anything else is drawn.
    const int w = 800, h = 600;
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A fixed seed makes the crowd's dots the same on every run, so rebuilt files are identical.
    QRandomGenerator rng(20250701);

    QLinearGradient sky(0, 0, 0, 320);
    sky.setColorAt(0, QColor("#03070F"));
    sky.setColorAt(0.6, QColor("#0A1A2E"));
    sky.setColorAt(1, QColor("#12304A"));
    p.fillRect(image.rect(), sky);

    // Floodlight towers with a glow and beams falling on the pitch.
    const QPointF lights[] = {{70, 95}, {730, 95}};
    // Both lights stand at the same height, one near each side.
    for (const QPointF &l : lights) {
        QRadialGradient glow(l, 260);
        glow.setColorAt(0, QColor(235, 245, 255, 150));
        glow.setColorAt(0.15, QColor(180, 210, 255, 60));
        glow.setColorAt(1, QColor(0, 0, 0, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(l, 260, 260);

        QPolygonF beam;
        // dir is +1 for the left light and -1 for the right, so each beam falls towards the
        // middle.
        const double dir = l.x() < w / 2 ? 1 : -1;
        // Each beam is a triangle from the light to the bottom edge, between 260 and 560 pixels
        // towards the middle.
        beam << l << QPointF(l.x() + dir * 260, 600) << QPointF(l.x() + dir * 560, 600);
        QLinearGradient beamFade(l, QPointF(l.x(), 600));
        beamFade.setColorAt(0, QColor(220, 235, 255, 34));
        beamFade.setColorAt(1, QColor(220, 235, 255, 0));
        p.setBrush(beamFade);
        p.drawPolygon(beam);

        p.setPen(QPen(QColor(10, 14, 22), 5));
        p.drawLine(l + QPointF(0, 20), QPointF(l.x() + dir * 12, 250));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(16, 20, 28));
        p.drawRoundedRect(QRectF(l.x() - 26, l.y() - 16, 52, 34), 3, 3);
        // Twelve bulbs, 3 rows of 4, 12 pixels apart across and 9 down, on the light's housing.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) {
                const QPointF bulb(l.x() - 18 + c * 12, l.y() - 8 + r * 9);
                QRadialGradient b(bulb, 6);
                b.setColorAt(0, QColor(255, 255, 245));
                b.setColorAt(0.5, QColor(210, 230, 255, 200));
                b.setColorAt(1, QColor(120, 160, 255, 0));
                p.setBrush(b);
                p.drawEllipse(bulb, 6, 6);
            }
    }

    // Stands: a dark bowl with tiers and a crowd picked out by the lights.
    QPainterPath stands;
    stands.moveTo(0, 210);
    stands.quadTo(400, 160, 800, 210);
    stands.lineTo(800, 372);
    stands.lineTo(0, 372);
    stands.closeSubpath();
    QLinearGradient standShade(0, 170, 0, 372);
    standShade.setColorAt(0, QColor("#0C1422"));
    standShade.setColorAt(1, QColor("#060A12"));
    p.setBrush(standShade);
    p.drawPath(stands);
    p.save();
    // The tier lines and the crowd are clipped to the stands' arched shape.
    p.setClipPath(stands);
    for (int y = 200; y < 372; y += 7) {
        p.setPen(QPen(QColor(40, 55, 80, 70), 1));
        // Half-pixel y places each 1-pixel line on a single row of pixels.
        p.drawLine(QPointF(0, y + 0.5), QPointF(w, y + 0.5));
    }
    p.setPen(Qt::NoPen);
    const QColor crowd[] = {QColor(200, 60, 60), QColor(230, 230, 230), QColor(60, 110, 200),
                            QColor(240, 200, 60), QColor(150, 150, 170)};
    // x from 0 to 799, y from 175 to 369.
    for (int i = 0; i < 5200; ++i) {
        const double x = rng.bounded(w), y = 175 + rng.bounded(195);
        QColor c = crowd[rng.bounded(5)];
        // Nearer the lights, the crowd is brighter.
        const double lit = std::max(0.0, 1.0 - std::min(std::abs(x - 70), std::abs(x - 730)) / 520.0);
        c.setAlpha(int(18 + 60 * lit));
        p.setBrush(c);
        p.drawEllipse(QPointF(x, y), 1.0, 1.0);
    }
    p.restore();
    p.setPen(Qt::NoPen);
    QLinearGradient roof(0, 160, 0, 215);
    roof.setColorAt(0, QColor(30, 40, 58));
    roof.setColorAt(1, QColor(8, 12, 20));
    QPainterPath roofEdge;
    roofEdge.moveTo(0, 200);
    roofEdge.quadTo(400, 150, 800, 200);
    roofEdge.lineTo(800, 212);
    roofEdge.quadTo(400, 162, 0, 212);
    roofEdge.closeSubpath();
    p.setBrush(roof);
    p.drawPath(roofEdge);
    // Advertising boards along the touchline.
    QLinearGradient boards(0, 0, w, 0);
    boards.setColorAt(0, QColor(10, 40, 90));
    boards.setColorAt(0.5, QColor(20, 70, 140));
    boards.setColorAt(1, QColor(10, 40, 90));
    p.setBrush(boards);
    // The boards' 10-pixel strip ends at y 372, the stands' bottom edge and the pitch's far edge.
    p.drawRect(QRectF(0, 362, w, 10));

    // Pitch in perspective: mown stripes converging away from the viewer.
    const double farY = 372, vanishX = 400;
    const double spread = 2.6;  // how much wider the near edge is than the far one
    for (int i = -12; i < 12; ++i) {
        // 24 stripes, each 50 pixels wide at the far edge from x -200 to 1000; the near edge is
        // scaled by spread about the vanishing x: stripe 0 runs from 400 to 450 far and from 400
        // to 530 near.
        const double x0 = vanishX + i * 50, x1 = vanishX + (i + 1) * 50;
        QPolygonF stripe;
        stripe << QPointF(x0, farY) << QPointF(x1, farY)
               << QPointF(vanishX + (x1 - vanishX) * spread, h)
               << QPointF(vanishX + (x0 - vanishX) * spread, h);
        QLinearGradient grass(0, farY, 0, h);
        // i % 2 is 0 for every even i, negative or not, so the two greens alternate across the
        // middle too.
        const QColor base = (i % 2 == 0) ? QColor("#1F6B2E") : QColor("#195A26");
        grass.setColorAt(0, base.lighter(115));
        grass.setColorAt(1, base.darker(140));
        p.setBrush(grass);
        p.drawPolygon(stripe);
    }
    QPen line(QColor(235, 245, 235, 150), 2.2);
    p.setPen(line);
    p.setBrush(Qt::NoBrush);
    // The far touchline, the halfway line towards the viewer, and the centre circle flattened to
    // 150 x 48.
    p.drawLine(QPointF(30, farY + 4), QPointF(770, farY + 4));
    p.drawLine(QPointF(vanishX, farY + 4), QPointF(vanishX, h));
    p.drawEllipse(QPointF(vanishX, 452), 150, 48);
    p.setBrush(QColor(235, 245, 235, 170));
    p.drawEllipse(QPointF(vanishX, 452), 3.5, 1.8);
    // Penalty areas at both ends, foreshortened.
    p.setBrush(Qt::NoBrush);
    // Both areas run past the canvas's edges at x -20 and 820; only their inner parts show.
    p.drawPolyline(QPolygonF() << QPointF(30, 400) << QPointF(120, 400) << QPointF(70, 470)
                               << QPointF(-20, 470));
    p.drawPolyline(QPolygonF() << QPointF(770, 400) << QPointF(680, 400) << QPointF(730, 470)
                               << QPointF(820, 470));

    // Haze of the floodlights over the grass.
    QRadialGradient haze(QPointF(400, 380), 420);
    haze.setColorAt(0, QColor(200, 230, 210, 40));
    haze.setColorAt(1, QColor(0, 0, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(haze);
    p.drawRect(image.rect());

    // Calm, darker ground under the menu's labels and a vignette at the edges.
    QLinearGradient under(0, 380, 0, h);
    under.setColorAt(0, QColor(0, 0, 0, 0));
    under.setColorAt(0.2, QColor(0, 8, 4, 120));
    under.setColorAt(1, QColor(0, 6, 3, 170));
    p.setBrush(under);
    // Darkens everything below y 380, where the menu's labels go.
    p.drawRect(QRectF(0, 380, w, h - 380));
    QRadialGradient vignette(QPointF(400, 300), 560);
    // Clear out to 55 percent of the 560-pixel radius, then darkening to the corners.
    vignette.setColorAt(0.55, QColor(0, 0, 0, 0));
    vignette.setColorAt(1, QColor(0, 0, 0, 150));
    p.setBrush(vignette);
    p.drawRect(image.rect());
    // Painting ends before the format conversion copies the image.
    p.end();
    // RGB32 drops the alpha channel, which holds nothing since every pixel was painted opaque.
    return image.convertToFormat(QImage::Format_RGB32);
}

// ---------------------------------------------------------------------------
// Game logo: "SOLVANTA" with a ball for the O, on a transparent 500 x 200 canvas.

void drawBall(QPainter &p, QPointF c, double r)
{
    // The gradient's centre is moved up and to the left, so the ball reads as lit from there.
    QRadialGradient shade(c - QPointF(r * 0.35, r * 0.4), r * 1.4);
    shade.setColorAt(0, QColor(255, 255, 255));
    shade.setColorAt(0.6, QColor(225, 228, 232));
    shade.setColorAt(1, QColor(120, 126, 136));
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    p.drawEllipse(c, r, r);

    QPainterPath disc;
    disc.addEllipse(c, r, r);
    p.save();
    // The patches are clipped to the ball, so the outer ones are cut off at its edge.
    p.setClipPath(disc);
    const QColor patch(18, 22, 30);
    auto pentagon = [&](QPointF centre, double size, double rotation) {
        QPolygonF poly;
        for (int i = 0; i < 5; ++i) {
            const double a = qDegreesToRadians(rotation + i * 72.0);
            poly << centre + QPointF(std::cos(a), std::sin(a)) * size;
        }
        return poly;
    };
    // A pentagon of 0.36 r with one corner pointing up, at the ball's centre.
    const QPolygonF middle = pentagon(c, r * 0.36, -90);
    p.setBrush(patch);
    p.drawPolygon(middle);
    p.setPen(QPen(QColor(40, 44, 52), r * 0.05));
    for (int i = 0; i < 5; ++i) {
        const double a = qDegreesToRadians(-90.0 + i * 72.0);
        const QPointF outer = c + QPointF(std::cos(a), std::sin(a)) * r * 0.95;
        // A seam from each corner of the middle patch outwards to 0.62 r.
        p.drawLine(middle[i], c + QPointF(std::cos(a), std::sin(a)) * r * 0.62);
        p.setPen(Qt::NoPen);
        // Outer patches centred at 0.95 r on the same angles and turned 36 degrees more; the pen
        // is off for them and back on for the next seam.
        p.drawPolygon(pentagon(outer, r * 0.3, -90 + i * 72.0 + 36));
        p.setPen(QPen(QColor(40, 44, 52), r * 0.05));
    }
    p.restore();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(11, 26, 51), 3));
    // The dark rim is drawn after the clip is undone, so the full 3-pixel stroke shows.
    p.drawEllipse(c, r, r);
}

QImage logo()
{
    // A 500 x 200 transparent canvas.
    const int w = 500, h = 200;
    QFont font("DejaVu Sans", 10, QFont::Bold);
    font.setPixelSize(84);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    const QFontMetricsF fm(font);

    // Word path: S, room for the ball, LVANTA.
    const double capHeight = fm.capHeight();
    // The ball's radius is 0.56 of the capital height, and its centre sits half a capital height
    // above the baseline.
    const double ballR = capHeight * 0.56;
    QPainterPath word;
    word.addText(0, 0, font, "S");
    const double afterS = fm.horizontalAdvance("S") + 4;
    const double ballX = afterS + ballR;
    // Room for the ball: 4 pixels after the S, the ball's diameter, then 5 more before the rest of
    // the word.
    word.addText(afterS + 2 * ballR + 5, 0, font, "LVANTA");

    // Slant the word, then fit it into the canvas with room for the outline.
    QTransform slant;
    // x' = x - 0.18 y, and y is negative above the baseline, so the letters' tops lean to the
    // right.
    slant.shear(-0.18, 0);
    QPainterPath slanted = slant.map(word);
    // The ball is added only to measure the word with it; it is not drawn from this path.
    slanted.addEllipse(slant.map(QPointF(ballX, -capHeight / 2)), ballR, ballR);
    const QRectF bounds = slanted.boundingRect();
    // Scaled down to at most 440 pixels wide, never up.
    const double scale = std::min(1.0, 440.0 / bounds.width());
    QTransform place;
    place.translate(w / 2.0, 98);
    place.scale(scale, scale);
    place.translate(-bounds.center().x(), -bounds.center().y());
    // slant * place applies the slant first, then the placing that centres the bounds at (250,
    // 98).
    place = slant * place;
    const QPainterPath text = place.map(word);
    // Only the ball's centre is slanted and placed; its radius is scaled, so it stays round.
    const QPointF ballCentre = place.map(QPointF(ballX, -capHeight / 2));
    const double ballRadius = ballR * scale;

    QImage image = transparentImage(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // Swoosh behind the word.
    QPainterPath swoosh;
    swoosh.moveTo(28, 150);
    swoosh.cubicTo(150, 176, 340, 170, 478, 118);
    swoosh.cubicTo(350, 156, 170, 160, 28, 150);
    QLinearGradient green(28, 0, 478, 0);
    green.setColorAt(0, QColor(20, 140, 70, 0));
    green.setColorAt(0.35, QColor(28, 170, 86, 230));
    green.setColorAt(1, QColor(120, 220, 120, 255));
    p.setPen(Qt::NoPen);
    p.setBrush(green);
    p.drawPath(swoosh);

    // Soft drop shadow.
    QImage shadow = transparentImage(w, h);
    {
        QPainter sp(&shadow);
        sp.setRenderHint(QPainter::Antialiasing);
        sp.setPen(QPen(QColor(0, 0, 0, 170), 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        sp.setBrush(QColor(0, 0, 0, 170));
        sp.drawPath(text.translated(4, 6));
        sp.drawEllipse(ballCentre + QPointF(4, 6), ballRadius + 3, ballRadius + 3);
    }
    // The shadow is the word and the ball moved by (4, 6), with a 10-pixel stroke that widens
    // them, blurred with radius 3.
    p.drawImage(0, 0, blurred(shadow, 3));

    // Outline, then the gold fill with a bright top edge.
    p.setPen(QPen(QColor(11, 26, 51), 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(11, 26, 51));
    p.drawPath(text);
    const QRectF box = text.boundingRect();
    QLinearGradient gold(0, box.top(), 0, box.bottom());
    gold.setColorAt(0, QColor("#FFF6B8"));
    gold.setColorAt(0.45, QColor("#F9CF3A"));
    gold.setColorAt(0.55, QColor("#E9A911"));
    gold.setColorAt(1, QColor("#B86E06"));
    p.setPen(Qt::NoPen);
    p.setBrush(gold);
    p.drawPath(text);
    p.save();
    // Clipped to the letters, a light outline moved 2.5 pixels down shows only inside them, along
    // their top edges.
    p.setClipPath(text);
    p.setPen(QPen(QColor(255, 255, 255, 120), 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(text.translated(0, 2.5));
    p.restore();
    // The ball goes over the word, in the gap left for it.
    drawBall(p, ballCentre, ballRadius);

    // Tag line with rules either side.
    QFont tagFont("DejaVu Sans", 10, QFont::Bold);
    tagFont.setPixelSize(15);
    tagFont.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    const QString tag = "FOOTBALL  NATIONS";
    const QFontMetricsF tm(tagFont);
    const double tagWidth = tm.horizontalAdvance(tag);
    const double tagY = 176;
    p.setFont(tagFont);
    p.setPen(QColor(0, 0, 0, 140));
    // A dark copy one pixel right and down, then the light text, centred by its measured width.
    p.drawText(QPointF((w - tagWidth) / 2 + 1, tagY + 1), tag);
    p.setPen(QColor(235, 240, 250));
    p.drawText(QPointF((w - tagWidth) / 2, tagY), tag);
    p.setPen(QPen(QColor(249, 207, 58, 220), 2));
    // A 56-pixel rule on each side of the tag line, at its middle height.
    p.drawLine(QPointF((w - tagWidth) / 2 - 70, tagY - 5), QPointF((w - tagWidth) / 2 - 14, tagY - 5));
    p.drawLine(QPointF((w + tagWidth) / 2 + 8, tagY - 5), QPointF((w + tagWidth) / 2 + 64, tagY - 5));

    // Three stars above the word.
    p.setPen(QPen(QColor(11, 26, 51), 2));
    p.setBrush(QColor("#F9CF3A"));
    for (int i = -1; i <= 1; ++i)
        p.drawPolygon(starPolygon(QPointF(w / 2.0 + i * 30, 26 - (i == 0 ? 4 : 0)), i == 0 ? 12 : 9));
    return image;
}

// ---------------------------------------------------------------------------

void drawListed(const QString &listPath, const QString &out)
{
    // Each line is tab-separated: "flag", then the square, hexagon and rectangle file names and
    // the design; or "cup", then the file name, the plinth colour and the label.
    QFile file(listPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw Failure("cannot read " + listPath.toStdString());
    QTextStream in(&file);
    int number = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        // Counts every line, blank ones too, so a message's number is the line's number in the
        // file.
        ++number;
        if (line.trimmed().isEmpty())
            continue;
        // split always gives at least one field, so f[0] exists even on a line without tabs.
        const QStringList f = line.split('\t');
        try {
            // All three shapes are drawn from the same design.
            if (f[0] == "flag" && f.size() == 5) {
                save(squareFlag(f[4]), out, f[1]);
                save(hexFlag(f[4]), out, f[2]);
                save(rectFlag(f[4]), out, f[3]);
            } else if (f[0] == "cup" && f.size() == 4) {
                save(cup(colour(f[2]), f[3]), out, f[1]);
            } else {
                throw Failure("unknown entry");
            }
        } catch (const Failure &e) {
            // Every Failure raised for a line, including a failed write, gets the list's path and
            // line number: "list.txt:12: unknown entry".
            throw Failure(listPath.toStdString() + ":" + std::to_string(number) + ": " + e.what());
        }
    }
}

}  // namespace

int main(int argc, char *argv[])
{
    // Fonts need a GUI application; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt asks for the session's runtime folder, which a build outside a desktop session (CI, a
    // console, sudo) has not: a private one for this run, instead of a warning in the build's output.
    QTemporaryDir runtime;
    // Set only when missing and the temporary folder exists; the folder lives until main returns,
    // longer than the application.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtime.isValid())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QGuiApplication app(argc, argv);

    QString out, list;
    const QStringList args = app.arguments();
    // Arguments are read in pairs: an unknown option skips its value, a lone last argument is
    // ignored, and a repeated option keeps its last value.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--out")
            out = args[i + 1];
        else if (args[i] == "--list")
            list = args[i + 1];
    }
    // Usage errors exit with 2; failures while drawing exit with 1.
    if (out.isEmpty() || list.isEmpty()) {
        std::fprintf(stderr, "usage: make_pictures --out DIR --list FILE\n");
        return 2;
    }
    try {
        // mkpath also succeeds when the folder already exists.
        if (!QDir().mkpath(out))
            throw Failure("cannot create " + out.toStdString());
        // The fixed pictures are written first; any failure stops the run, leaving the files
        // written so far.
        save(background(), out, "image_background_startmenu.png");
        save(logo(), out, "Trelmark_Logo_EN.png");
        for (int i = 0; i < 25; ++i)
            save(player(kAvatars[i]), out, QString("player%1.png").arg(i + 1, 2, 10, QChar('0')));
        drawListed(list, out);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "make_pictures: %s\n", e.what());
        return 1;
    }
    return 0;
}
