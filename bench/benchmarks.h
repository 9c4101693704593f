// The benchmarks of zorvamx_bench. Each prints its figures beside its
// baseline, measured in the same run, and the ratio; none asserts.
#pragma once

namespace zorvamx::bench {

struct Options {
  int latencySamples = 2000;
  int latencySpacingMs = 5;  // between one write and the next, as a user's
  int countChanges = 50;     // per kind, in the traced counting run
  int idleSeconds = 10;
  int lifecycleSamples = 500;
  int burstWrites = 100001;  // odd: the last write turns the switch on
  int burstRounds = 3;
  int memoryControllers = 100;
  int memoryCycles = 10000;
  int absentValues = 200000;
  int absentSamples = 100;
  int treeDepth = 3000;       // and a tenth of it
  int treeRuns = 3;           // at the full depth; three times as many at a tenth
  int scaleChanges = 200;     // per N
  int scaleLargest = 1000;    // the largest N
  int regFileMegabytes = 50;  // the .reg files the parser reads
};

void RunLatency(const Options& options);
// Not a timing: the latency changes, marked for a tracer to count calls.
void RunLatencyCounts(const Options& options);
void RunIdle(const Options& options);
void RunLifecycle(const Options& options);
void RunBurst(const Options& options);
void RunMemory(const Options& options);
void RunAbsent(const Options& options);
void RunQueryTree(const Options& options);
// zorvamx-reg's .reg parser: its peak memory against the file's size.
void RunRegFile(const Options& options);
// The cost of a change and of a delete as the controllers in the process
// grow from 1 to 1000.
void RunScale(const Options& options);
// The Linux stand-in's folder shapes (natively only).
void RunTree(const Options& options);
// zorvamx-reg import against cp -r of what it makes (natively only).
void RunImport(const Options& options);

}  // namespace zorvamx::bench
