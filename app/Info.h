#pragma once
// The info dialog: product name and version, the maker's links and a shop
// banner. Shown modally by the main window.

#include "app/BaseForm.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace tamarack {

class TUrlLbl;

class TFrmInfo : public TBaseForm {
    Q_OBJECT
public:
    explicit TFrmInfo(QWidget* AOwner);

    // "mailto:ADDRESS?subject=PRODUCT%20VERSION", every blank as %20.
    QString MailLink() const;

protected:
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void FormCreate();
    void LblUrlClick();
    void LblEMailClick();
    void BtnAmazonClick();

    QLabel* Image2 = nullptr;
    QLabel* LblProductName = nullptr;
    QLabel* LblVersion = nullptr;
    QLabel* LblNotice = nullptr;
    TUrlLbl* LblEMail = nullptr;
    QLabel* LblInfo = nullptr;
    TUrlLbl* LblUrl = nullptr;
    QToolButton* BtnAmazon = nullptr;
    QPushButton* BtnOK = nullptr;
};

} // namespace tamarack
