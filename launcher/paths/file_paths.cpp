/*
 * Resolves, splits and checks file names and changes the current directory. Names pass to
 * std::filesystem and back through Qt's file-name encoding, while ExtractFileDir and ChangeFileExt
 * work on the string alone. Operating system errors come back as an empty string, false or an
 * error code, which InOutErrorText turns into words for the user.
 */
#include "paths/file_paths.h"

#include <QFile>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

fs::path ToPath(const QString& fileName) {
    return fs::path(QFile::encodeName(fileName).toStdString());
}

QString FromPath(const fs::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

} // namespace

QString ExpandFileName(const QString& fileName) {
    if (fileName.isEmpty()) {
        return {};
    }
    fs::path full = ToPath(fileName);
    if (full.is_relative()) {
        std::error_code error;
        const fs::path current = fs::current_path(error);
        if (error) {
            return {}; // the current directory is gone: nothing to resolve against
        }
        full = current / full;
    }
    // Folding works on the text alone: /a/link/../b becomes /a/b even if link is a symbolic link
    // to elsewhere.
    const QString expanded = FromPath(full.lexically_normal());
    return expanded.size() > kMaxFullPath ? QString() : expanded;
}

QString ExtractFileDir(const QString& fileName) {
    const qsizetype slash = fileName.lastIndexOf(u'/');
    if (slash < 0) {
        return {};
    }
    return fileName.first(slash == 0 ? 1 : slash);
}

QString ChangeFileExt(const QString& fileName, const QString& extension) {
    const qsizetype slash = fileName.lastIndexOf(u'/');
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A dot counts only after the last slash: /opt/v1.2/quorvane has its dot at 7 and its slash at
    // 9, so the whole name stays. With neither, both are -1 and nothing is cut.
    return fileName.first(dot > slash ? dot : fileName.size()) + extension;
}

bool FileExists(const QString& fileName) {
    if (fileName.isEmpty()) {
        return false;
    }
    std::error_code error;
    // Symbolic links are followed, so a link to a folder counts as a folder and a dangling one as
    // missing.
    const fs::file_status status = fs::status(ToPath(fileName), error);
    return !error && fs::exists(status) && !fs::is_directory(status);
}

std::error_code ChDir(const QString& dir) {
    std::error_code error;
    fs::current_path(ToPath(dir), error);
    return error;
}

QString InOutErrorText(std::error_code error) {
    // The launcher's users know these descriptions from its error box; every other failure of
    // the operating system is shown by its number.
    static const struct {
        std::errc code;
        const char* text;
    } kTexts[] = {
        {std::errc::no_such_file_or_directory, "File not found"},
        {std::errc::not_a_directory, "Invalid filename"},
        {std::errc::filename_too_long, "Invalid filename"},
        {std::errc::too_many_symbolic_link_levels, "Invalid filename"},
        {std::errc::invalid_argument, "Invalid filename"},
        {std::errc::too_many_files_open, "Too many open files"},
        {std::errc::too_many_files_open_in_system, "Too many open files"},
        {std::errc::permission_denied, "File access denied"},
        {std::errc::operation_not_permitted, "File access denied"},
        {std::errc::no_space_on_device, "Disk full"},
    };
    for (const auto& entry : kTexts) {
        // The comparison goes through the error categories, so a system code and a generic code
        // for the same failure both match.
        if (error == entry.code) {
            return QString::fromLatin1(entry.text);
        }
    }
    return QStringLiteral("I/O error %1").arg(error.value());
}
