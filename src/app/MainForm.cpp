#include "app/MainForm.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QShowEvent>
#include <QTimer>

const QString TMainForm::Maker = QStringLiteral("Borvelsoft");

TMainForm::TMainForm(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    resize(1025, 644);
    setMinimumSize(708, 522);

    // Components, in the program's order: the window's own list, the
    // preferences component, the application manager (which creates the
    // script host and the switch parser and binds its actions).
    gpal = new TMainActionList(this);
    gp = new TBorvelPreferences(this);
    am = new TBVAppliMan(this);

    status_ = new QLabel(this);
    status_->setAlignment(Qt::AlignCenter);
    setCentralWidget(status_);

    TntFormCreate();
}

TMainForm::~TMainForm() = default;

QString TMainForm::TitleText() const
{
    return QStringLiteral("%1 de %2").arg(am->FullTitle(), Maker);
}

void TMainForm::TntFormCreate()
{
    const QString title = TitleText();
    setWindowTitle(title);
    status_->setText(title);

    gp->titre = TBVAppliMan::ProductName;
    gp->version = title;
    gp->OnLoadPrefs = [this](TBorvelPreferences* prefs) { gpLoadPrefs(prefs); };
    gp->OnSavePrefs = [this](TBorvelPreferences* prefs) { gpSavePrefs(prefs); };

    // Every list registers its procedures with the one script host and its
    // switches with the one parser; the manager gave itself the parser when
    // it bound its actions, so its entries come first.
    gpal->SetPascalScript(am->Script());
    am->SetPascalScript(am->Script());
    gpal->SetSwitch(am->SwitchParser());

    // "quit" closes the window by its ordinary path, which saves the
    // preferences.
    TBVSwitch* parser = am->SwitchParser();
    parser->MainWindow = this;
    parser->OnQuit = [this] { close(); };
}

void TMainForm::gpLoadPrefs(TBorvelPreferences* prefs)
{
    const bool opened = prefs->OpenSection(objectName());
    am->LoadFromPrefs(prefs);
    gpal->LoadFromPrefs(prefs);
    if (opened)
        prefs->CloseSection();
}

void TMainForm::gpSavePrefs(TBorvelPreferences* prefs)
{
    const bool opened = prefs->OpenSection(objectName());
    gpal->SaveToPrefs(prefs);
    am->SaveToPrefs(prefs);
    if (opened)
        prefs->CloseSection();
}

int TMainForm::ActivationFallbackMs()
{
    // Platforms without a window system never activate the application.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform.startsWith(QLatin1String("minimal")))
        return 0;
    // A display without a window manager may never activate it either.
    return 1500;
}

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (firstShowDone_ || event->spontaneous())
        return;
    firstShowDone_ = true;
    // The preferences are loaded right after this handler; the command line
    // is carried out at the first activation, or after this delay when the
    // platform does not activate the application.
    QPointer<TBVSwitch> parser = am->SwitchParser();
    QTimer::singleShot(ActivationFallbackMs(), this, [parser] {
        if (parser && !parser->CommandLineProcessed())
            parser->Activate();
    });
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // Closing is always allowed; the preferences component asks for the
    // storage mode and saves after this handler.
    event->accept();
}
