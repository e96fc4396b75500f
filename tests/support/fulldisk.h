#pragma once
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
