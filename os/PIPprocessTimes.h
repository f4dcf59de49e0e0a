// PIPprocessTimes.h - the times of a child process that has ended, in seconds.
#pragma once

struct PIPprocessTimes {
    /// From the child's creation to its end.
    double ElapsedTime = 0;
    /// Processor time spent in the child's own code.
    double UserTime = 0;
    /// Processor time the system spent on the child's behalf.
    double KernelTime = 0;
};
