/*
 * Parses the probe's command line into TProbeOptions in a single pass. Bare arguments, "-" and
 * everything after "--" are collected as files, and each known option sets its field. Options that
 * take a value read it after "=" or from the next argument. After the pass, cross-option rules are
 * checked: --help skips them all, navigation options exclude --frames and --srt, and exactly one
 * file must remain. The same file gives the grab format by extension, the typed-position check for
 * --seek, and the help text.
 */
#include "probe/ProbeOptions.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

// "--name=value" or "--name value"; `index` is advanced past a separate value.
bool TakeValue(const QStringList& arguments, qsizetype& index, const QString& name, QString& value,
               QString& error)
{
    const QString& arg = arguments[index];
    // "--srt=out.srt" gives "out.srt". "--srt out.srt" takes the next argument and advances
    // `index`, so the caller's ++i moves past it. The next argument is taken even when it looks
    // like an option: "--srt --json" makes "--json" the value.
    if (arg.size() > name.size() && arg.startsWith(name) && arg[name.size()] == QLatin1Char('=')) {
        value = arg.mid(name.size() + 1);
    } else if (index + 1 < arguments.size()) {
        value = arguments[++index];
    } else {
        error = QStringLiteral("l'option %1 attend une valeur").arg(name);
        return false;
    }
    // "--srt=" and an empty next argument are both rejected here.
    if (value.isEmpty()) {
        error = QStringLiteral("l'option %1 attend une valeur non vide").arg(name);
        return false;
    }
    return true;
}

bool IsOption(const QString& arg, const QString& name)
{
    // Matches the exact name or the name followed by "=", so "--srtx" is not taken for "--srt".
    return arg == name || (arg.startsWith(name) && arg.size() > name.size() && arg[name.size()] == QLatin1Char('='));
}

}  // namespace

bool IsTypedPositionText(const QString& text)
{
    // What a person types in the program's position box: its parts are read
    // at fixed places from the end of the text (hours, minutes, seconds,
    // frames), so only digits, colons and spaces make sense.
    static const QRegularExpression pattern(QStringLiteral("^[\\d:\\s]*\\d[\\d:\\s]*$"));
    return pattern.match(text).hasMatch();
}

QByteArray GrabFormat(const QString& path)
{
    // The last suffix, in lower case: "clip.PNG" gives "png" and "a.tar.jpeg" gives "jpeg", read
    // as "jpg".
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return "png";
    if (suffix == QLatin1String("bmp"))
        return "bmp";
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return "jpg";
    return {};
}

bool ParseProbeOptions(const QStringList& arguments, TProbeOptions& options, QString& error)
{
    // Reset first, so that no values from an earlier call remain.
    options = TProbeOptions();
    error.clear();
    QStringList files;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        // A lone "-" and anything not starting with "-" are files. After "--", even "--json" is a
        // file name.
        if (optionsEnded || arg == QLatin1String("-") || !arg.startsWith(QLatin1Char('-'))) {
            files << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            // Parsing continues after --help, so a later unknown option or bad value still fails;
            // only the checks after the loop are skipped.
            options.Help = true;
        } else if (arg == QLatin1String("--frames")) {
            options.Frames = true;
        } else if (arg == QLatin1String("--json")) {
            options.Json = true;
        } else if (IsOption(arg, QStringLiteral("--srt"))) {
            if (!TakeValue(arguments, i, QStringLiteral("--srt"), options.SrtPath, error))
                return false;
        } else if (IsOption(arg, QStringLiteral("--timeout"))) {
            QString value;
            if (!TakeValue(arguments, i, QStringLiteral("--timeout"), value, error))
                return false;
            bool ok = false;
            const int seconds = value.toInt(&ok);
            // Accepts 1 to 3600 seconds. Text that is not a whole number, such as "2.5", fails
            // toInt.
            if (!ok || seconds < 1 || seconds > kProbeMaxTimeoutSeconds) {
                error = QStringLiteral("durée invalide pour --timeout : « %1 » (un nombre de secondes de 1 à %2)")
                            .arg(value)
                            .arg(kProbeMaxTimeoutSeconds);
                return false;
            }
            options.TimeoutSeconds = seconds;
        } else if (IsOption(arg, QStringLiteral("--seek"))) {
            if (!TakeValue(arguments, i, QStringLiteral("--seek"), options.SeekText, error))
                return false;
            if (!IsTypedPositionText(options.SeekText)) {
                error = QStringLiteral("position invalide pour --seek : « %1 » (attendu H:MM:SS:FF)").arg(options.SeekText);
                return false;
            }
        } else if (IsOption(arg, QStringLiteral("--step"))) {
            QString value;
            if (!TakeValue(arguments, i, QStringLiteral("--step"), value, error))
                return false;
            bool ok = false;
            // Step is set even for --step 0, and that alone makes the run a navigation run.
            options.StepFrames = value.toInt(&ok);
            if (!ok || options.StepFrames < -kProbeMaxStepFrames || options.StepFrames > kProbeMaxStepFrames) {
                error = QStringLiteral("nombre d'images invalide pour --step : « %1 »").arg(value);
                return false;
            }
            options.Step = true;
        } else if (IsOption(arg, QStringLiteral("--prepos"))) {
            QString value;
            if (!TakeValue(arguments, i, QStringLiteral("--prepos"), value, error))
                return false;
            bool ok = false;
            options.PreposMs = value.toInt(&ok);
            // Zero is allowed here, unlike --timeout.
            if (!ok || options.PreposMs < 0 || options.PreposMs > kProbeMaxPreposMs) {
                error = QStringLiteral("durée invalide pour --prepos : « %1 » (millisecondes, de 0 à %2)")
                            .arg(value)
                            .arg(kProbeMaxPreposMs);
                return false;
            }
        } else if (IsOption(arg, QStringLiteral("--scene"))) {
            QString value;
            if (!TakeValue(arguments, i, QStringLiteral("--scene"), value, error))
                return false;
            if (value == QLatin1String("next")) {
                options.SceneMove = 1;
            } else if (value == QLatin1String("previous")) {
                options.SceneMove = -1;
            } else {
                error = QStringLiteral("--scene attend « next » ou « previous » (reçu : %1)").arg(value);
                return false;
            }
        } else if (IsOption(arg, QStringLiteral("--grab"))) {
            if (!TakeValue(arguments, i, QStringLiteral("--grab"), options.GrabPath, error))
                return false;
            if (GrabFormat(options.GrabPath).isEmpty()) {
                error = QStringLiteral("--grab : extension « .png », « .bmp » ou « .jpg » attendue (%1)")
                            .arg(options.GrabPath);
                return false;
            }
        } else if (IsOption(arg, QStringLiteral("--overlay"))) {
            QString value;
            if (!TakeValue(arguments, i, QStringLiteral("--overlay"), value, error))
                return false;
            // Each --overlay adds one line; a third one is rejected.
            if (options.OverlayPatterns.size() == 2) {
                error = QStringLiteral("--overlay : deux lignes au plus");
                return false;
            }
            options.OverlayPatterns << value;
        } else if (IsOption(arg, QStringLiteral("--date-format"))) {
            // A date format alone does not make a navigation run; Navigates() does not look at it.
            if (!TakeValue(arguments, i, QStringLiteral("--date-format"), options.DateFormat, error))
                return false;
        } else {
            error = QStringLiteral("option inconnue : %1").arg(arg);
            return false;
        }
    }
    if (options.Help)
        return true;
    // Checked before the file count, so "--seek 1 --frames" with no file reports the conflict
    // first.
    if (options.Navigates() && (options.Frames || !options.SrtPath.isEmpty())) {
        error = QStringLiteral("--seek, --step, --scene, --grab et --overlay ne se combinent pas avec --frames ni --srt");
        return false;
    }
    if (files.isEmpty()) {
        error = QStringLiteral("aucun fichier indiqué");
        return false;
    }
    // Two or more files are refused, and the message names them all.
    if (files.size() > 1) {
        error = QStringLiteral("un seul fichier à la fois (reçu : %1)").arg(files.join(QStringLiteral(", ")));
        return false;
    }
    options.File = files.first();
    return true;
}

QString ProbeUsage()
{
    // arg() replaces only %1, the lowest-numbered marker, with the default timeout. %D, %T and the
    // other letter codes are not markers and are printed as they stand.
    return QStringLiteral(
        "Usage : framelift-probe [options] FICHIER\n"
        "\n"
        "Affiche les flux d'un fichier vidéo ou audio (genre, nom, format) et, pour\n"
        "les enregistrements DV, la date d'enregistrement et le time code de chaque image.\n"
        "\n"
        "Options :\n"
        "  --frames          une ligne par image vidéo : numéro (depuis 0), position,\n"
        "                    date d'enregistrement DV (ISO 8601 puis texte), time code\n"
        "  --json            un seul objet JSON : \"streams\" (kind, name, format) et,\n"
        "                    avec --frames, \"frames\" (n, position, recorded, timecode)\n"
        "  --srt FICHIER     écrit les dates d'enregistrement DV en sous-titres SRT\n"
        "                    (un sous-titre par suite d'images de même date)\n"
        "  --timeout SEC     attente maximale du décodeur, en secondes (défaut %1)\n"
        "  --seek H:MM:SS:FF va précisément à cette image (navigation précise)\n"
        "  --step N          puis avance de N images (recule quand N est négatif)\n"
        "  --scene next|previous  puis va à la scène suivante ou précédente du\n"
        "                    fichier de scènes (.scn) posé à côté de la vidéo\n"
        "  --prepos MS       pré-positionnement des recherches précises, en\n"
        "                    millisecondes (défaut 1000)\n"
        "  --grab FICHIER    enregistre l'image affichée, à sa taille d'origine\n"
        "                    (PNG, BMP ou JPEG selon l'extension) ; avec --json : un\n"
        "                    objet \"position\", \"recorded\", \"timecode\", \"image\"\n"
        "  --overlay MOTIF   incruste une ligne de texte sur l'image (deux fois au plus :\n"
        "                    lignes 1 et 2), dans le style par défaut du programme ;\n"
        "                    codes : %D date d'enregistrement, %T time code, %S position,\n"
        "                    %R date du jour, %F nom du fichier, %P dossier, %E extension\n"
        "  --date-format FMT format de %D (ex. « dddddd tt » ; défaut : date courte et\n"
        "                    heure longue)\n"
        "  -h, --help        affiche cette aide\n"
        "\n"
        "Codes de sortie :\n"
        "  0  succès\n"
        "  2  option ou argument invalide\n"
        "  3  fichier introuvable ou illisible\n"
        "  4  aucun flux vidéo, audio ou sous-titres dans le fichier\n"
        "  5  le fichier de sous-titres ou l'image ne peut pas être écrit\n")
        .arg(kProbeDefaultTimeoutSeconds);
}
