#include "TestUtil.h"

#include "app/Startup.h"
#include "app/TfrmCommon.h"
#include "app/TfrmSplash.h"
#include "app/ZendrelApplication.h"
#include "mainwindow/TfrmMain.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QProcess>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

namespace TestUtil {


void setBox(QComboBox *box, const QString &text)
{
    if (box->isEditable()) {
        box->setEditText(text);
        return;
    }
    box->clear();
    if (!text.isEmpty()) {
        box->addItem(text);
        box->setCurrentIndex(0);
    }
}

ErrorRecorder::ErrorRecorder()
{
    ZendrelApplication::errorSink() = [this](const QString &t) { texts << t; };
}

ErrorRecorder::~ErrorRecorder()
{
    installDefaultErrorSink();
}

void installDefaultErrorSink()
{
    ZendrelApplication::errorSink() = [](const QString &t) { qWarning("error box: %s", qPrintable(t)); };
}

void answerNextModal(const QString &button, std::function<void(QWidget *)> check)
{
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, button, check] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        timer->stop();
        timer->deleteLater();
        if (check)
            check(modal);
        const auto buttons = modal->findChildren<QAbstractButton *>();
        for (QAbstractButton *b : buttons) {
            QString text = b->text();
            text.remove(QLatin1Char('&'));
            if (text == button || b->objectName() == button) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        }
        if (button == QLatin1String("close")) {
            modal->close();
            return;
        }
        qWarning("answerNextModal: no button %s", qPrintable(button));
        modal->close();
    });
    timer->start();
}

void showMainWindowAgain()
{
    frmMain->hide();
    frmMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(frmMain));
    frmMain->showMinimized();
    frmMain->showNormal();
    frmMain->repaint();
}

void startProgram(const QString &dir)
{
    TfrmCommon::setProgramDirOverride(dir);
    TfrmSplash::FadeMilliseconds = 0;
    Startup::CreateWindows();
}

void stopProgram()
{
    Startup::DestroyWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace TestUtil
