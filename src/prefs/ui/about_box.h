#pragma once

#include <QDialog>
#include <QLabel>
#include <functional>

class QPushButton;

namespace tessary {

// A label that reads like a link: its text colour changes while the pointer
// is over it, and a click runs onClick.
class LinkLabel : public QLabel {
public:
    LinkLabel(const QString& text, QWidget* parent);
    std::function<void()> onClick;
    QColor colour() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Paint(const QColor& colour);
};

// The about box ("About"): the version the update check compares, the
// vendor's support address and web address, "OK".
class AboutBox : public QDialog {
public:
    explicit AboutBox(QWidget* parent = nullptr);

    // Centres the box on the screen and shows it modally.
    void ShowCentred();

    QLabel* Label_version;
    QLabel* ver;
    LinkLabel* Label_mail;
    LinkLabel* Label_web;
    QPushButton* Button_ok;

    void Label_mailClick();
    void Label_webClick();
};

}  // namespace tessary
