/*
 * Tests the link label and the info dialog. The label's colour is checked before and after the
 * mouse enters, presses, releases and leaves. The dialog is checked for its version text, the
 * links it opens, closing by keyboard and labels that are never blank. Helpers send synthetic
 * enter and leave events and collect the label's colours through one click. TOpenedUrls installs
 * itself as the desktop handler for http, https and mailto while it lives, so links the dialog
 * opens are recorded instead of launched.
 */
#include "app/Info.h"

#include "AppTestSupport.h"
#include "app/UrlLbl.h"

#include <QDesktopServices>
#include <QEnterEvent>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QUrl>

namespace tamarack {

namespace {

// The exact colours the tests expect from TUrlLbl. QColor equality compares the RGB values, so
// these must match what the label sets.
const QColor Blue(0, 0, 255);
const QColor Red(255, 0, 0);
const QColor White(255, 255, 255);
const QColor Purple(128, 0, 128);

void Enter(QWidget& Label)
{
    // QEnterEvent takes a local, a scene and a global position; all three are set to one point
    // inside the label, so it counts as under the mouse.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(&Label, &enter);
}

void Leave(QWidget& Label)
{
    // A leave event carries no position, so a plain QEvent of type Leave is enough.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&Label, &leave);
}

// The label's colour before, and after each of: mouse in, press, release, mouse out.
QList<QColor> ColoursThroughOneClick(TUrlLbl& Label)
{
    // Starting with the resting colour gives five entries: one before and one after each of the
    // four steps. The expected lists in the tests follow this order.
    QList<QColor> seen{Label.FontColor()};
    Enter(Label);
    seen.append(Label.FontColor());
    // Press and release land on the same point, inside the 150 by 20 size the test gives the
    // label, so together they form one click.
    QTest::mousePress(&Label, Qt::LeftButton, {}, QPoint(5, 5));
    seen.append(Label.FontColor());
    QTest::mouseRelease(&Label, Qt::LeftButton, {}, QPoint(5, 5));
    seen.append(Label.FontColor());
    Leave(Label);
    seen.append(Label.FontColor());
    return seen;
}

// Collects the addresses the windows hand to the desktop.
class TOpenedUrls : public QObject {
    Q_OBJECT
public:
    // For each scheme, QDesktopServices::openUrl now calls the slot named "Open" on this object
    // instead of the system handler. The slot is found by name, so it must stay declared under
    // public slots.
    TOpenedUrls()
    {
        for (const char* scheme : {"http", "https", "mailto"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Open");
    }
    // Removing the handlers keeps later tests from sending URLs to an object that no longer
    // exists.
    ~TOpenedUrls() override
    {
        for (const char* scheme : {"http", "https", "mailto"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    // Every URL handed over, in click order.
    QStringList Urls;

public slots:
    // FullyEncoded keeps the percent escapes, which the check for "subject=Tamarack%20" depends
    // on.
    void Open(const QUrl& Url) { Urls.append(Url.toString(QUrl::FullyEncoded)); }
};

} // namespace

TEST(UrlLbl, ColoursFollowTheMouse)
{
    TUrlLbl label(nullptr);
    label.setText(QStringLiteral("www.fernwood.example"));
    label.resize(150, 20);
    EXPECT_TRUE(label.font().underline());
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
    // Unvisited: blue at rest, red under the mouse, white while pressed, red again after the
    // release, blue once the mouse has left.
    EXPECT_EQ(ColoursThroughOneClick(label), (QList<QColor>{Blue, Red, White, Red, Blue}));
    label.SetActiveLbl(true);
    // Once marked active, the label stays purple at every step except while pressed.
    EXPECT_EQ(ColoursThroughOneClick(label), (QList<QColor>{Purple, Purple, White, Purple, Purple}));
}

TEST(UrlLbl, ChangingAColourLeavesTheCurrentOne)
{
    TUrlLbl label(nullptr);
    // Changing the hover colour while the mouse is outside must leave the blue shown now; the new
    // colour appears only on the next Enter.
    label.SetFontColorMouseMove(Qt::green);
    EXPECT_EQ(label.FontColor(), Blue);
    Enter(label);
    EXPECT_EQ(label.FontColor(), QColor(Qt::green));
}

TEST(Info, ShowsTheVersionAndOpensItsLinks)
{
    TOpenedUrls opened;
    TFrmInfo dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Info"));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("LblVersion"))->text(),
              QStringLiteral("Version ") + ReadVersionString(QStringLiteral("ProductVersion")));
    // The subject puts %20 in place of a space, so the link holds no raw blank, as the next check
    // demands.
    EXPECT_EQ(dialog.MailLink(), QStringLiteral("mailto:") + MakerEMail + QStringLiteral("?subject=Tamarack%20") +
                                     ReadVersionString(QStringLiteral("ProductVersion")));
    EXPECT_FALSE(dialog.MailLink().contains(u' '));

    // The dialog is shown first, so its labels have geometry and receive the clicks.
    dialog.show();
    // The web label and the image open the same web address and the mail label opens the mail
    // link. With the shop button that makes four URLs, recorded in click order.
    for (const char* name : {"LblUrl", "LblEMail", "Image3"})
        QTest::mouseClick(dialog.findChild<QLabel*>(QString::fromLatin1(name)), Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseClick(dialog.findChild<QToolButton*>(QStringLiteral("BtnAmazon")), Qt::LeftButton);
    // ASSERT stops the test before the indexing below if fewer than four URLs arrived.
    ASSERT_EQ(opened.Urls.size(), 4);
    EXPECT_EQ(opened.Urls[0], QStringLiteral("http://") + MakerWebAddress);
    EXPECT_TRUE(opened.Urls[1].startsWith(QStringLiteral("mailto:") + MakerEMail));
    EXPECT_TRUE(opened.Urls[1].contains(QStringLiteral("subject=Tamarack%20"))) << opened.Urls[1].toStdString();
    EXPECT_EQ(opened.Urls[2], opened.Urls[0]);
    EXPECT_EQ(opened.Urls[3], ShopPartnerAddress);
}

TEST(Info, EnterAndEscapeCloseItAndNoEmptyBlockIsLeft)
{
    // Escape must reject and Return must accept. Each key gets a fresh dialog, because the first
    // key closes it.
    for (const auto& [key, result] :
         {std::pair{Qt::Key_Escape, QDialog::Rejected}, std::pair{Qt::Key_Return, QDialog::Accepted}}) {
        TFrmInfo dialog(nullptr);
        // -1 stands for "finished never emitted", since a QDialog result is 0 or 1.
        int closedWith = -1;
        QObject::connect(&dialog, &QDialog::finished, [&closedWith](int Result) { closedWith = Result; });
        dialog.show();
        QTest::keyClick(&dialog, key);
        EXPECT_FALSE(dialog.isVisible()) << key;
        EXPECT_EQ(closedWith, result) << key;
    }
    TFrmInfo dialog(nullptr);
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        EXPECT_TRUE(!label->text().isEmpty() || !label->pixmap().isNull()) << label->objectName().toStdString();
    const auto* shop = dialog.findChild<QToolButton*>(QStringLiteral("BtnAmazon"));
    // StrongFocus lets the shop button be reached by Tab as well as by click.
    EXPECT_EQ(shop->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(shop->accessibleName(), QStringLiteral("Bei Amazon bestellen"));
}

} // namespace tamarack

#include "InfoTest.moc"
