// The desk's text reads in a dark theme as in a light one: for every place that keeps a
// colour of its own or takes one from the palette, the rendered text and its background
// differ in luminance by at least the WCAG ratio for body text, 4.5:1.
#include "about/gui/about_dlg.h"
#include "catalogue/gui/pr_edit_dlg.h"
#include "catalogue/product_record.h"
#include "email/gui/email_stats.h"
#include "shell/desk.h"
#include "shell/gui/prefs_dlg.h"

#include "support/gui_test.h"
#include "testsupport/recording_desk_ui.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleFactory>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>

using support::Find;

namespace {

constexpr double kMinimumContrast = 4.5;

// Relative luminance, as WCAG 2 defines it for sRGB.
double Luminance(QRgb c) {
    const auto linear = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(c)) + 0.7152 * linear(qGreen(c)) + 0.0722 * linear(qBlue(c));
}

double Contrast(QRgb a, QRgb b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// In `area` of a rendered window: the background is the colour most of its pixels have, the
// text's colour the one that differs most from it (the core of a glyph's stroke).
double TextContrast(const QImage& window, const QRect& area) {
    const QImage part = window.copy(area).convertToFormat(QImage::Format_RGB32);
    std::map<QRgb, int> counts;
    for (int y = 0; y < part.height(); ++y)
        for (int x = 0; x < part.width(); ++x) ++counts[part.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (const auto& [colour, n] : counts)
        if (n > most) most = n, background = colour;
    double best = 1;
    for (const auto& [colour, n] : counts) best = std::max(best, Contrast(colour, background));
    return best;
}

// A dark theme as a desktop's dark scheme sets it: light text on dark windows and fields.
QPalette DarkPalette() {
    QPalette p;
    const QColor window(0x35, 0x35, 0x35), base(0x23, 0x23, 0x23), text(0xEE, 0xEE, 0xEE);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x9A, 0x9A, 0x9A));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
    p.setColor(QPalette::Midlight, QColor(0x45, 0x45, 0x45));
    p.setColor(QPalette::Mid, QColor(0x2A, 0x2A, 0x2A));
    p.setColor(QPalette::Dark, QColor(0x1E, 0x1E, 0x1E));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, QColor(0x3D, 0x7A, 0xC6));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x8A, 0xB4, 0xF8));
    p.setColor(QPalette::LinkVisited, QColor(0xC5, 0x8A, 0xF9));
    return p;
}

// The application in the Fusion style with a palette, for as long as it lives.
class Theme {
public:
    explicit Theme(const QPalette* palette) : style_(QApplication::style()->name()) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(palette ? *palette : QApplication::style()->standardPalette());
    }
    ~Theme() {
        QApplication::setStyle(QStyleFactory::create(style_));
        QApplication::setPalette(QApplication::style()->standardPalette());
    }
    Theme(const Theme&) = delete;
    Theme& operator=(const Theme&) = delete;

private:
    QString style_;
};

class PaletteContrastTest : public support::GuiTest {
protected:
    // The window rendered as shown; also saved, when KIT_PALETTE_SHOTS names a folder, as
    // NAME-THEME.png there (the README's pictures are made so).
    QImage Render(QWidget* window, const char* name, const char* theme) {
        window->show();
        support::WaitFor([&] { return window->isVisible(); });
        QApplication::processEvents();
        const QImage image = window->grab().toImage();
        const QString folder = qEnvironmentVariable("KIT_PALETTE_SHOTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            image.save(folder + QStringLiteral("/%1-%2.png").arg(QLatin1String(name), QLatin1String(theme)));
        }
        return image;
    }
    // Where `control` lies in `window`'s image, less `inset` on every side (a field's frame).
    static QRect Area(const QImage& image, QWidget* window, QWidget* control, int inset = 0) {
        const QRect logical(control->mapTo(window, QPoint(0, 0)), control->size());
        const double ratio = image.devicePixelRatio();
        const QRect area = logical.adjusted(inset, inset, -inset, -inset);
        return QRect(int(area.x() * ratio), int(area.y() * ratio), int(area.width() * ratio),
                     int(area.height() * ratio));
    }
    void ExpectReadable(const QImage& image, QWidget* window, QWidget* control, const char* theme,
                        int inset = 0, const char* name = nullptr) {
        const double contrast = TextContrast(image, Area(image, window, control, inset));
        EXPECT_GE(contrast, kMinimumContrast)
            << (name ? name : control->objectName().toStdString()) << " in the " << theme << " theme";
    }

    testsupport::RecordingDeskUi ui_;
};

TEST_F(PaletteContrastTest, TextReadsInTheDarkThemeAsInTheLight) {
    const QPalette dark = DarkPalette();
    const struct { const char* name; const QPalette* palette; } themes[] = {
        {"light", nullptr},
        {"dark", &dark},
    };
    for (const auto& t : themes) {
        const Theme theme(t.palette);

        // The About box's text on the window; the credits keep their silver with blue.
        orvandel::TAboutDlg about;
        const QImage aboutImage = Render(&about, "about", t.name);
        for (const char* label : {"Label8", "VersionST", "Label1", "Label3", "Label5"})
            ExpectReadable(aboutImage, &about, Find(&about, label), t.name);

        // The results' counters: the desk's silver panel with its own text colour.
        orvandel::TEmailStats stats;
        for (const char* field : {"ExaminedTE", "EmailTE", "ProcessedTE"})
            Find<QLineEdit>(&stats, field)->setText(QStringLiteral("1024"));
        const QImage statsImage = Render(&stats, "results", t.name);
        for (const char* field : {"ExaminedTE", "EmailTE", "ProcessedTE"})
            ExpectReadable(statsImage, &stats, Find(&stats, field), t.name, 3);
        ExpectReadable(statsImage, &stats, Find(&stats, "ExaminedLabel"), t.name);

        // The product's description on the theme's field colour; a locked code on silver.
        orvandel::TPrEditDlg edit;
        orvandel::ProductRecord product;
        product.Code = "TIDE-10";
        product.Name = "Tide Table";
        product.Price = "19.95";
        product.Description = "Tide tables for every harbour on the coast.";
        edit.Fill(product, orvandel::TPrEditDlg::Mode::Edit);
        auto* memo = Find<QPlainTextEdit>(&edit, "PrDescMemo");
        const QImage editImage = Render(&edit, "product", t.name);
        ExpectReadable(editImage, &edit, memo->viewport(), t.name, 0, "PrDescMemo");
        ExpectReadable(editImage, &edit, Find(&edit, "CodeTE"), t.name, 3);

        // The preferences' "Data folder:" caption in the theme's link colour.
        orvandel::Desk desk(ui_);
        desk.settings.Data = (env_.Data() / "orvandel").string() + "/";
        std::filesystem::create_directories(desk.settings.Data);
        orvandel::TPrefsDlg prefs(desk);
        const QImage prefsImage = Render(&prefs, "preferences", t.name);
        ExpectReadable(prefsImage, &prefs, Find(&prefs, "Label3"), t.name);
    }
}

}  // namespace
