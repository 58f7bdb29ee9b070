/*
 * A fixed-size dialog with its controls at fixed pixel positions, centred on the primary screen.
 * The web address label and both maker pictures open the same address through LblUrlClick. The
 * mail label opens the link MailLink builds, and the banner button opens the shop address.
 * FormCreate puts in the version once all labels exist, and OK or Escape closes the dialog.
 */
#include "app/Info.h"

#include "app/Controls.h"
#include "app/Globals.h"
#include "app/Pictures.h"
#include "app/Settings.h"
#include "app/UrlLbl.h"

#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

namespace tamarack {

namespace {

QFrame* NewSunkenLine(QWidget* Parent, const QString& Name, int X, int Y)
{
    // A sunken horizontal rule, 271 pixels wide, between two blocks of the dialog; the dialog owns
    // it as its parent, so the caller may drop the pointer.
    auto* line = new QFrame(Parent);
    line->setObjectName(Name);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    line->setGeometry(X, Y, 271, 2);
    return line;
}

// A picture that opens the web site when clicked.
class TClickablePicture : public QLabel {
public:
    // The dialog owns the picture as its parent, so the constructor's caller keeps no pointer to
    // it; OnClick runs on a left-button release.
    TClickablePicture(QWidget* Parent, const QString& Name, const QRect& Place, const QPixmap& Picture,
                      std::function<void()> OnClick)
        : QLabel(Parent), FOnClick(std::move(OnClick))
    {
        setObjectName(Name);
        setGeometry(Place);
        setPixmap(Picture);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* Event) override
    {
        // The label's own release handling runs first; only the left button triggers the action,
        // so a right click opens nothing.
        QLabel::mouseReleaseEvent(Event);
        if (Event->button() == Qt::LeftButton)
            FOnClick();
    }

private:
    std::function<void()> FOnClick;
};

} // namespace

TFrmInfo::TFrmInfo(QWidget* AOwner) : TBaseForm(AOwner)
{
    setObjectName(QStringLiteral("FrmInfo"));
    setWindowTitle(QStringLiteral("Info"));
    // Without the empty text block below the second line: 69 pixels less.
    setFixedSize(280, 311);
    // Centring uses rect(), which is already 280 by 311 because the fixed size was set just
    // before. Without a primary screen the window keeps its default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    BtnOK = new QPushButton(QStringLiteral("&OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setGeometry(101, 279, 75, 25);
    // As the default button, OK is what Enter presses.
    BtnOK->setDefault(true);

    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(18, 13, 32, 32);
    Image2->setPixmap(ProgramIcon().pixmap(32, 32));

    LblProductName = NewLabel(this, QStringLiteral("LblProductName"), 64, 7, ApplicationTitle);
    // The product name uses its own font at 27 pixels, whatever the desktop font is; the geometry
    // is set after the font, replacing the size NewLabel gave the label.
    QFont productFont(QStringLiteral("Arial"));
    productFont.setPixelSize(27);
    LblProductName->setFont(productFont);
    LblProductName->setGeometry(64, 7, 202, 32);

    LblVersion = NewLabel(this, QStringLiteral("LblVersion"), 135, 40);

    LblNotice =
        NewLabel(this, QStringLiteral("LblNotice"), 42, 88, QStringLiteral("© 2003–2026 Fernwood Software"));
    QFont noticeFont = LblNotice->font();
    noticeFont.setPixelSize(12);
    LblNotice->setFont(noticeFont);
    QPalette noticePalette = LblNotice->palette();
    noticePalette.setColor(QPalette::WindowText, QColor(128, 0, 64));
    LblNotice->setPalette(noticePalette);
    // Resizes the label to the text in its smaller font, so the coloured notice takes only the
    // room it needs.
    LblNotice->adjustSize();

    LblEMail = NewUrlLabel(this, QStringLiteral("LblEMail"), 96, 103, MakerEMail);

    NewSunkenLine(this, QStringLiteral("Bevel1"), 3, 127);

    new TClickablePicture(this, QStringLiteral("Image1"), QRect(11, 149, 60, 45), MakerLogo(),
                          [this] { LblUrlClick(); });
    LblInfo = NewLabel(this, QStringLiteral("LblInfo"), 78, 148,
                       QStringLiteral("Aktuelle Versionen und weitere Infos bei"));
    LblInfo->setAlignment(Qt::AlignCenter);
    QFont infoFont = LblInfo->font();
    infoFont.setPointSize(7);
    LblInfo->setFont(infoFont);
    LblInfo->adjustSize();
    new TClickablePicture(this, QStringLiteral("Image3"), QRect(103, 166, 145, 20), MakerNamePicture(),
                          [this] { LblUrlClick(); });

    LblUrl = NewUrlLabel(this, QStringLiteral("LblUrl"), 116, 186, MakerWebAddress);

    NewSunkenLine(this, QStringLiteral("Bevel2"), 5, 219);

    BtnAmazon = NewImageButton(this, QStringLiteral("BtnAmazon"), QRect(89, 230, 99, 34), ShopBanner(),
                               QStringLiteral("Bei Amazon bestellen"));
    BtnAmazon->setCursor(Qt::PointingHandCursor);
    BtnAmazon->setIconSize(QSize(99, 34));

    // Must follow the creation of LblVersion, which FormCreate writes to.
    FormCreate();

    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(LblUrl, &TUrlLbl::clicked, this, &TFrmInfo::LblUrlClick);
    connect(LblEMail, &TUrlLbl::clicked, this, &TFrmInfo::LblEMailClick);
    connect(BtnAmazon, &QToolButton::clicked, this, &TFrmInfo::BtnAmazonClick);
    // Tab goes from OK straight to the banner button, and focus starts on OK.
    setTabOrder(BtnOK, BtnAmazon);
    BtnOK->setFocus();
}

void TFrmInfo::keyPressEvent(QKeyEvent* Event)
{
    // A window that only informs closes with Escape like any dialog.
    if (Event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    TBaseForm::keyPressEvent(Event);
}

QString TFrmInfo::MailLink() const
{
    // The address and product name come from the labels, so the link follows whatever they show.
    QString link =
        QStringLiteral("mailto:%1?subject=%2 %3")
            .arg(LblEMail->text(), LblProductName->text(), ReadVersionString(QStringLiteral("ProductVersion")));
    // Spaces are replaced after the link is assembled, so every blank turns into %20: a subject
    // "Tamarack 2.1" becomes "Tamarack%202.1".
    return link.replace(u' ', QStringLiteral("%20"));
}

void TFrmInfo::FormCreate()
{
    // adjustSize makes the label as wide as the version text.
    LblVersion->setText(QStringLiteral("Version %1").arg(ReadVersionString(QStringLiteral("ProductVersion"))));
    LblVersion->adjustSize();
}

void TFrmInfo::LblUrlClick()
{
    OpenDocument(LblUrl->text());
}

void TFrmInfo::LblEMailClick()
{
    OpenDocument(MailLink());
}

void TFrmInfo::BtnAmazonClick()
{
    OpenDocument(ShopPartnerAddress);
}

} // namespace tamarack
