// A copy of the running process (fork) that works on the machine alone and out of sight: the
// backward searches of the recorded history are spread over such copies
// (control/parallel_search.h). The copy has only the thread that made it, so the locks the
// machine's own work takes are held across the fork, and in the copy the machine's ways out
// to the host (the tone, the scripts' hooks) are closed.
#pragma once

// Around the fork, on the thread that makes it: holds the interrupt lock, the byte queues'
// locks and the planted words' lock, so that the copy finds each free and what it guards
// whole. ReleaseMachineLocks then runs in both processes.
void HoldMachineLocks();
void ReleaseMachineLocks();

// In the copy: the tone is silent, and the scripts' hooks (system calls, bytes sent, their
// alarm and their watches) are told of nothing.
void SilenceMachineHostHooks();
