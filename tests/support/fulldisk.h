#pragma once
#include <QByteArray>
#include <QMap>
#include <QString>

// A disk that can fill up: while installed, connections opened afterwards go
// through a file layer that refuses every write that would make a file
// longer once the disk is full, as a real full disk does.

class FullDisk {
public:
    FullDisk();  // becomes the default file layer; the disk is not full yet
    ~FullDisk(); // the system's layer is the default again
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
    void setFull(bool full);
};

// While it lives, no file may grow past `bytes` (the process's file-size
// limit, SIGXFSZ ignored as the program does): writes past it fail with
// EFBIG. The earlier limit and signal handling come back afterwards.
class FileSizeLimit {
public:
    explicit FileSizeLimit(long long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long long m_saved;
    void (*m_signal)(int);
};

// While it lives, files written through the platform's file writer find
// the disk full (ENOSPC) once they would grow past `bytes`.
class FullFolder {
public:
    explicit FullFolder(long long bytes);
    ~FullFolder();
    FullFolder(const FullFolder&) = delete;
    FullFolder& operator=(const FullFolder&) = delete;
};

// Every file and folder under root, by relative path, with the files'
// contents ("<folder>" for a folder): what a failed write must leave as it was.
QMap<QString, QByteArray> snapshot(const QString& root);
