#pragma once
// The About window. A left press on the picture with Shift and Ctrl held,
// followed by the click, shows a hidden message about the car the program was
// developed on.

#include <QDialog>
#include <QLabel>

class QPushButton;

// A picture that reports its presses and clicks.
class AboutPicture : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void pressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool down_ = false;
};

class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* owner = nullptr);
    // Fills the version and the title.
    void Form_Load();
    void cmdOK_Click() { accept(); }
    // button: 1 left, 2 right, 4 middle; shift: 1 Shift, 2 Ctrl, 4 Alt.
    void Image1_MouseDown(int button, int shift);
    void Image1_Click();

    AboutPicture* Image1 = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblDescription = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblDisclaimer = nullptr;
    QLabel* lblCredits = nullptr;
    QLabel* lblWeb = nullptr;
    QPushButton* cmdOK = nullptr;
};
