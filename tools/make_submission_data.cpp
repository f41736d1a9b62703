// make_submission_data <pictures folder> <resource folder>: draws the data of
// the filter-submission wizard.
//   <pictures folder>/0.jpg .. 17.jpg        the 18 source pictures (800 x 800)
//   <pictures folder>/tile_0.jpg .. 17       their tiles (65 x 65)
//   <resource folder>/Filter_Submission.png  the terms picture (555 x 1182)
//   <resource folder>/submission.qrc         the resource file that embeds it
// The build enciphers the pictures and tiles with dvt_tool into the data
// archive's "Data/Img" folder. Everything is drawn from fixed seeds, so the
// build makes the same files every time and nothing large is kept in the
// repository.
// Exit status: 0 done, 1 a file could not be written, 2 wrong usage.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

// A 32-bit xorshift generator. The state must not be zero, because the shifts and XORs would then
// return zero forever. Equal seeds give equal sequences, so adding or removing one draw changes
// everything drawn after it.
struct TRandom {
    uint32_t s;
    uint32_t Next()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    // Keeps the low 24 bits and divides by 2^24, so the result can be 0 but stays below 1.
    double Unit() { return (Next() & 0xFFFFFF) / double(0x1000000); }
};

// A landscape or still life from one seed: a sky gradient, a sun or moon,
// layered hills, and round or square objects in the foreground.
QImage SourcePicture(int index)
{
    // The multiplier is odd, so the product modulo 2^32 is nonzero for each index from 0 to 17, as
    // the generator needs.
    TRandom r{0x9E3779B9u * static_cast<uint32_t>(index + 1)};
    QImage image(800, 800, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Steps the hue by 47 degrees per picture and wraps it to 0..359: index 8 gives 376, which
    // becomes 16.
    const int hue = (index * 47) % 360;
    QLinearGradient sky(0, 0, 0, 800);
    sky.setColorAt(0, QColor::fromHsv(hue, 120, 250));
    // The value part of an HSV colour may not exceed 255. Index 17 gives 120 + 85 = 205, and index
    // 27 would be the last to fit.
    sky.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 200, 120 + index * 5));
    p.fillRect(image.rect(), sky);
    QRadialGradient sun(200 + r.Unit() * 400, 150 + r.Unit() * 150, 90);
    sun.setColorAt(0, QColor(255, 250, 220));
    sun.setColorAt(1, QColor(255, 220, 150, 0));
    // The whole picture can be filled because the gradient's last colour is fully transparent and
    // continues beyond the radius of 90, leaving the sky there unchanged.
    p.fillRect(image.rect(), sun);
    // Painted from back to front: the base lines lie at 380, 480, 580 and 680, and each darker
    // layer covers the lower part of the one before.
    for (int layer = 0; layer < 4; ++layer) {
        QPainterPath hill;
        const double base = 380 + layer * 100;
        hill.moveTo(0, 800);
        // The step must divide 800 so that the last point falls on the right edge. Each of the 41
        // points takes its own random draw, which scales the wave to between half and all of 50
        // pixels and roughens the ridge.
        for (int x = 0; x <= 800; x += 20)
            hill.lineTo(x, base + 50 * std::sin(x / (60.0 + layer * 25) + index + layer) * (0.5 + r.Unit() * 0.5));
        hill.lineTo(800, 800);
        p.fillPath(hill, QColor::fromHsv((hue + 120 + layer * 25) % 360, 140 + layer * 20, 200 - layer * 40));
    }
    // Gives 4 to 10 objects: index 6 gives 10, index 7 starts again at 4.
    const int objects = 4 + index % 7;
    for (int k = 0; k < objects; ++k) {
        const QColor c = QColor::fromHsv(static_cast<int>(r.Unit() * 360), 180, 230);
        // An object may reach past the right or bottom edge, as x + s can approach 820; the
        // painter clips it.
        const double x = r.Unit() * 700, y = 450 + r.Unit() * 300, s = 30 + r.Unit() * 90;
        // The light centre sits up and left of the object's middle, so the shape looks lit from
        // that side.
        QRadialGradient shade(x + s * 0.3, y + s * 0.3, s);
        shade.setColorAt(0, c.lighter(150));
        shade.setColorAt(1, c.darker(200));
        p.setBrush(shade);
        p.setPen(Qt::NoPen);
        // Indexes divisible by 3 get squares, the others circles.
        if (index % 3 == 0) p.drawRect(QRectF(x, y, s, s));
        else p.drawEllipse(QRectF(x, y, s, s));
    }
    return image;
}

// Lays the paragraphs out from top to bottom on a picture of fixed height. Longer text does not
// enlarge it, so the last paragraph has to end above the line drawn at 1150.
QImage TermsPicture()
{
    QImage image(555, 1182, QImage::Format_RGB32);
    image.fill(QColor(0x25, 0x25, 0x25));
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont title;
    title.setPixelSize(22);
    title.setBold(true);
    QFont body;
    body.setPixelSize(14);
    p.setPen(Qt::white);
    p.setFont(title);
    p.drawText(QRect(20, 20, 515, 40), Qt::AlignHCenter, "Filter Submission: terms and conditions");
    const char* paragraphs[] = {
        "1. What you send. By pressing \"Send this filter setting to the Filter Library\" you send the chain "
        "of filters you built, its name, group and description, a preview of its effect on a sample picture, "
        "an icon, and the author name, e-mail address and home page you entered.",
        "2. Your work stays yours. You keep every right to your filter setting. You allow the Corvanta Team to "
        "publish it, free of charge, in the shared Filter Library, with your author name, so that every user "
        "of the program can use it on their own pictures.",
        "3. Your own creation. Send only filter settings you made yourself, or that you are free to share. Do "
        "not use names or descriptions that others own, or that could offend.",
        "4. Review. Every submission is reviewed. The Corvanta Team may edit the name, group or description, "
        "and may decline a submission without giving a reason. You will receive a message when your sending "
        "is approved.",
        "5. Your details. Your e-mail address is used only to answer you about this submission. It is never "
        "published and never given to others. Your author name and home page are published with the filter.",
        "6. A copy for you. Every filter you send is also kept as a preset of your own in \"My Filters\", "
        "whether or not the sending succeeds.",
        "7. The sample pictures. The pictures offered as sources for the preview are drawn for this purpose "
        "and may be used with your submission only.",
        "8. No warranty. The Filter Library is offered as it is. The Corvanta Team answers for no loss that "
        "comes from a filter setting of the library.",
        "9. Changes. These terms may change with a new version of the program; the terms shown when you send "
        "a filter are the ones that apply to it.",
        "Please read these terms to the end, then tick \"I agree with the above terms and conditions.\" to go on.",
    };
    p.setFont(body);
    int y = 80;
    for (const char* text : paragraphs) {
        // The height of 400 is only room for measuring; the wrapped height decides where the next
        // paragraph starts. A paragraph 51 pixels high at y = 80 puts the next one at 153.
        const QRect box(24, y, 507, 400);
        const QRect used = p.boundingRect(box, Qt::TextWordWrap, QString::fromUtf8(text));
        p.drawText(box, Qt::TextWordWrap, QString::fromUtf8(text));
        y += used.height() + 22;
    }
    p.setPen(QColor(0x5F, 0xB1, 0xFE));
    p.drawLine(24, 1150, 531, 1150);
    return image;
}

// Quality 90 applies to a format name starting with a lowercase "j"; others get Qt's default, -1.
// The failure is reported here, so callers only need to return 1.
bool Save(const QImage& image, const QString& path, const char* format)
{
    if (image.save(path, format, format[0] == 'j' ? 90 : -1)) return true;
    std::fprintf(stderr, "make_submission_data: cannot write %s\n", qPrintable(path));
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_submission_data <pictures folder> <resource folder>\n");
        return 2;
    }
    // This attribute and the platform variable take effect while the application object is
    // constructed, so both must be set before it. The offscreen platform lets text be drawn
    // without a display.
    QGuiApplication::setAttribute(Qt::AA_Use96Dpi);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QString pictures = QString::fromLocal8Bit(argv[1]);
    const QString resources = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(pictures);
    QDir().mkpath(resources);
    for (int k = 0; k < 18; ++k) {
        const QImage picture = SourcePicture(k);
        // The tile is scaled from the picture in memory, not from the saved JPEG, so it is
        // compressed only once. Both are square, so ignoring the aspect ratio distorts nothing.
        if (!Save(picture, pictures + QString("/%1.jpg").arg(k), "jpg") ||
            !Save(picture.scaled(65, 65, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                  pictures + QString("/tile_%1.jpg").arg(k), "jpg"))
            return 1;
    }
    if (!Save(TermsPicture(), resources + "/Filter_Submission.png", "png")) return 1;
    QFile qrc(resources + "/submission.qrc");
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
    // The file name is relative to the .qrc file, so the picture must stay in the same folder. The
    // alias makes it available as ":/Filter_Submission", without the extension.
    qrc.write("<RCC><qresource prefix=\"/\"><file alias=\"Filter_Submission\">Filter_Submission.png</file>"
              "</qresource></RCC>\n");
    return 0;
}
