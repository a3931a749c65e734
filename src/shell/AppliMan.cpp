#include "shell/AppliMan.h"

#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QKeySequence>
#include <QScreen>
#include <QStandardPaths>

const QString TBVAppliMan::ProductName = QStringLiteral("Framelift");
const QString TBVAppliMan::MakerName = QStringLiteral("Borvelsoft");
const QString TBVAppliMan::HomePageUrl = QStringLiteral("https://www.borvelsoft.fr/framelift");
const QString TBVAppliMan::ContactMail = QStringLiteral("framelift@borvelsoft.fr");

namespace {

const QString kPlaceholderHint = QStringLiteral("###");

// The user's documents folder; the home folder when the platform gives none.
QString DocumentsFolder()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return docs.isEmpty() ? QDir::homePath() : docs;
}

QScreen* ScreenOf(const QWidget* window)
{
    QScreen* screen = window ? window->screen() : nullptr;
    return screen ? screen : QGuiApplication::primaryScreen();
}

}  // namespace

TBVAppliMan::TBVAppliMan(QObject* owner)
    : TBVActionComponent(owner)
{
    version_ = QString::asprintf("%d.%d.%d", 7, 0, 4);
    langue_ = QStringLiteral("fr");
    fullTitle_ = ProductName + QLatin1Char(' ') + version_ + QLatin1Char(' ') + langue_;
    lastUpdate_ = QString::asprintf("%.2d/%.2d/%.4d", 2, 5, 2023);

    if (auto* widget = qobject_cast<QWidget*>(owner))
        WinControl = widget->window();

    switch_ = new TBVSwitch(this);
    switch_->MainWindow = WinControl;
    script_ = new TBVScript(this);

    Initialize();
}

TBVAppliMan::~TBVAppliMan()
{
    CloseMessagePort();
}

// ---------------------------------------------------------------------------
// Actions

void TBVAppliMan::CreateActions()
{
    naQuit = new TNopeAction(QStringLiteral("naQuit"), this);
    naEMail = new TNopeAction(QStringLiteral("naEMail"), this);
    naHomePage = new TNopeAction(QStringLiteral("naHomePage"), this);
    raFormSave = new TRectAction(QStringLiteral("raFormSave"), this);
    waScriptFolder = new TWidestringAction(QStringLiteral("waScriptFolder"), this);
    baConserverScript = new TBooleanAction(QStringLiteral("baConserverScript"), this);
}

void TBVAppliMan::FindActions()
{
    naQuit = Find<TNopeAction>(QStringLiteral("naQuit"));
    naEMail = Find<TNopeAction>(QStringLiteral("naEMail"));
    naHomePage = Find<TNopeAction>(QStringLiteral("naHomePage"));
    raFormSave = Find<TRectAction>(QStringLiteral("raFormSave"));
    waScriptFolder = Find<TWidestringAction>(QStringLiteral("waScriptFolder"));
    baConserverScript = Find<TBooleanAction>(QStringLiteral("baConserverScript"));
}

void TBVAppliMan::InitActions()
{
    struct TNope {
        TNopeAction* action;
        const char* name;
        const char* script;
        QKeySequence key;
        QString caption;
        int image;
    };
    const TNope nopes[] = {
        {naQuit, "naQuit", "Quit", QKeySequence(Qt::ALT | Qt::Key_F4), QStringLiteral("Quitter"), 4},
        {naEMail, "naEMail", "EMail", QKeySequence(Qt::ALT | Qt::Key_F5), QStringLiteral("E-mail"), -1},
        {naHomePage, "naHomePage", "HomePage", QKeySequence(Qt::ALT | Qt::Key_F6), QStringLiteral("Home"), -1},
    };
    for (const TNope& n : nopes) {
        if (!n.action)
            continue;
        n.action->SetName(QLatin1String(n.name));
        n.action->ScriptName = QLatin1String(n.script);
        n.action->SetShortCut(n.key);
        n.action->SetCaption(n.caption);
        n.action->SetImageIndex(n.image);
        n.action->SetHint(kPlaceholderHint);
        n.action->IncludePrefs = true;
        n.action->ApplyWhenLoad = false;
    }
    if (raFormSave) {
        raFormSave->SetName(QStringLiteral("raFormSave"));
        raFormSave->ScriptName = QStringLiteral("FormSave");
        raFormSave->SetCaption(QStringLiteral("FormSave"));
        raFormSave->IncludePrefs = true;
        raFormSave->ApplyWhenLoad = true;
    }
    if (waScriptFolder) {
        waScriptFolder->SetName(QStringLiteral("waScriptFolder"));
        waScriptFolder->ScriptName = QStringLiteral("ScriptFolder");
        waScriptFolder->SetCaption(QStringLiteral("ScriptFolder"));
        waScriptFolder->IncludePrefs = true;
        waScriptFolder->ApplyWhenLoad = true;
        waScriptFolder->DefaultValue = DocumentsFolder();
    }
    if (baConserverScript) {
        baConserverScript->SetName(QStringLiteral("baConserverScript"));
        baConserverScript->ScriptName = QStringLiteral("ConserverScript");
        baConserverScript->SetCaption(QStringLiteral("ConserverScript"));
        baConserverScript->IncludePrefs = true;
        baConserverScript->ApplyWhenLoad = true;
        baConserverScript->DefaultValue = false;
    }
}

void TBVAppliMan::BindActions()
{
    if (naQuit) {
        if (naQuit->Hint() == kPlaceholderHint)
            naQuit->SetHint(QStringLiteral("Quitter %1").arg(ProductName));
        naQuit->InternalApply = [this] {
            if (WinControl)
                WinControl->close();
        };
    }
    if (naEMail) {
        if (naEMail->Hint() == kPlaceholderHint)
            naEMail->SetHint(QStringLiteral("Envoyer un e-mail à %1").arg(MakerName));
        naEMail->InternalApply = [this] { QDesktopServices::openUrl(EMailUrl(fullTitle_)); };
    }
    if (naHomePage) {
        if (naHomePage->Hint() == kPlaceholderHint)
            naHomePage->SetHint(QStringLiteral("Ouvrir la Page d'Accueil de %1").arg(ProductName));
        naHomePage->InternalApply = [] { OpenWebAddress(HomePageUrl); };
    }
    if (raFormSave) {
        raFormSave->InternalApply = [this](const TRectValue& r) {
            if (WinControl)
                PlaceWindow(WinControl, r);
        };
        raFormSave->InternalBeforeSave = [this](TRectValue& r) {
            if (WinControl)
                r = WindowRect(WinControl);
            return true;
        };
        raFormSave->InternalDefault = [this](TRectValue& r) {
            if (WinControl)
                r = CenteredRect(WinControl);
            return true;
        };
    }
    if (waScriptFolder) {
        waScriptFolder->InternalDefault = [](QString& folder) {
            folder = DocumentsFolder();
            return true;
        };
    }
    // The manager's own actions become the first entries of the switch table.
    SetSwitch(switch_);
}

// ---------------------------------------------------------------------------
// Addresses

QUrl TBVAppliMan::EMailUrl(const QString& fullTitle)
{
    const QString text = QStringLiteral("mailto:") + ContactMail + QStringLiteral("?subject=") +
                         QStringLiteral("A propos de %1").arg(fullTitle) +
                         QStringLiteral("&body=");
    return QUrl(text, QUrl::TolerantMode);
}

QString TBVAppliMan::CleanWebAddress(const QString& address)
{
    QString url = address;
    if (url.endsWith(QChar(0x00A9)))
        url.chop(1);
    return url;
}

void TBVAppliMan::OpenWebAddress(const QString& address)
{
    QDesktopServices::openUrl(QUrl(CleanWebAddress(address), QUrl::TolerantMode));
}

// ---------------------------------------------------------------------------
// Window rectangle

TRectValue TBVAppliMan::CenteredRect(const QWidget* window)
{
    const QRect screen = ScreenOf(window) ? ScreenOf(window)->geometry() : QRect(0, 0, 0, 0);
    const int w = window ? window->width() : 0;
    const int h = window ? window->height() : 0;
    TRectValue r;
    r.Left = screen.x() + (screen.width() - w) / 2;
    r.Top = screen.y() + (screen.height() - h) / 2;
    r.Right = r.Left + w;
    r.Bottom = r.Top + h;
    return r;
}

TRectValue TBVAppliMan::WindowRect(const QWidget* window)
{
    const QPoint pos = window->pos();
    const QSize size = window->size();
    return {pos.x(), pos.y(), pos.x() + size.width(), pos.y() + size.height()};
}

void TBVAppliMan::PlaceWindow(QWidget* window, const TRectValue& rect)
{
    if (!window)
        return;
    // Widths and heights beyond what a window can take are no rectangle.
    const qint64 w = qint64(rect.Right) - rect.Left;
    const qint64 h = qint64(rect.Bottom) - rect.Top;
    bool usable = w > 0 && h > 0 && w <= QWIDGETSIZE_MAX && h <= QWIDGETSIZE_MAX;
    if (usable) {
        const QRect wanted(rect.Left, rect.Top, int(w), int(h));
        usable = false;
        for (QScreen* screen : QGuiApplication::screens()) {
            if (screen->geometry().intersects(wanted)) {
                usable = true;
                break;
            }
        }
        // Without any screen there is nothing to compare with.
        if (QGuiApplication::screens().isEmpty())
            usable = true;
    }
    if (!usable) {
        const TRectValue centred = CenteredRect(window);
        window->move(centred.Left, centred.Top);
        return;
    }
    window->move(rect.Left, rect.Top);
    window->resize(int(w), int(h));
}
