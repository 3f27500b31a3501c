// The exec library as callers reach it: the AmigaOS 4 way through the
// interface IExec (methods take the interface first), the MorphOS way
// through the base SysBase and the plain calls. All lead to the functions of
// the exec headers.
#pragma once

#include "system/exec/FaultInjection.h"
#include "system/exec/Memory.h"
#include "system/exec/SysObjects.h"
#include "system/exec/SystemAttributes.h"

#include <interfaces/exec.h>

namespace exec {

// ExecBase's ThisTask: where a one-processor exec keeps the running task.
// Host threads run at once, so the field reads as the calling task on each
// of them (what FindTask(NULL) answers), as a Task pointer or through ->.
// It cannot be written.
class ThisTaskField {
public:
    operator Task*() const { return FindTask(nullptr); }
    Task* operator->() const { return FindTask(nullptr); }
    ThisTaskField& operator=(const ThisTaskField&) = delete;

private:
    [[maybe_unused]] Task* pointerSized_ = nullptr;  // keeps the record's layout
};

// The exec base as the stand-in keeps it: the record programs read, and
// ThisTask, which MorphOS programs read from the base.
struct SystemExecBase : ExecBase {
    ThisTaskField ThisTask;  // the calling task
};

// The system's exec base and its main interface.
SystemExecBase* SysBase();
ExecIFace* IExec();

// Test control: the version exec reports in lib_Version (0 restores it).
void SetExecVersion(UWORD version);

}  // namespace exec
