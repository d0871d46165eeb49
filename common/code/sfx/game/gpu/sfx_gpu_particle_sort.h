// sfxGPU_PARTICLE_SORT: the host side of the bitonic sort that orders a GPU
// particle system's index buffer: the buffers it owns and the sequence of
// compute passes it records.
#pragma once

#include <cstdint>

class vidDRIVER;
class vidDRIVER_INTERFACE;
class vidGPU_BUFFER;

// Permutations of the particle sort shader description.
enum : int32_t {
  sfxSORT_PERM_WRITE_ARGS = 1,  // writes the indirect dispatch arguments for the count
  sfxSORT_PERM_SORT_RUNS = 2,   // sorts every run of 512 entries in group memory
  sfxSORT_PERM_FINISH = 3,      // the steps of 256 and below within each group of 512
  sfxSORT_PERM_MERGE_STEP = 4,  // one compare step with the constants {block, distance, direction, 0}
};

// Constant-buffer slots the sort shaders read.
enum : int32_t {
  sfxSORT_SLOT_PARTICLE_CONSTANTS = 0,
  sfxSORT_SLOT_SORT_CONSTANTS = 1,
};

/*
  sfxGPU_PARTICLE_DATA: what a particle system lends the sort: its buffers
  (the sort key is read from them) and its constants.
*/
class sfxGPU_PARTICLE_DATA {
public:
  virtual ~sfxGPU_PARTICLE_DATA() = default;
  virtual void BindResources(vidDRIVER_INTERFACE &ctx) = 0;
  virtual void SetConstants(vidDRIVER_INTERFACE &ctx) = 0;
};

class sfxGPU_PARTICLE_SORT {
public:
  static constexpr int32_t kRun = 512;           // entries sorted in group memory
  static constexpr int32_t kConstantRecords = 16;

  // shaderIndex: the particle sort shader description's registry index.
  explicit sfxGPU_PARTICLE_SORT(int32_t shaderIndex) : shaderIndex_(shaderIndex) {}
  sfxGPU_PARTICLE_SORT(const sfxGPU_PARTICLE_SORT &) = delete;
  sfxGPU_PARTICLE_SORT &operator=(const sfxGPU_PARTICLE_SORT &) = delete;

  // Lifetime (the owner releases before the driver goes away)
  bool Create(vidDRIVER &driver);
  void Release(vidDRIVER &driver);
  bool IsCreated() const { return constantPage_ && dispatchArgs_; }

  // Records the sort of the first n entries of the index buffer. Nothing is
  // recorded for n <= 0; false (logged) when Create has not run.
  bool Sort(vidDRIVER_INTERFACE &ctx, int32_t n, vidGPU_BUFFER *indexBuffer, sfxGPU_PARTICLE_DATA &data);

  // Dispatches recorded by the last Sort that ran; the particle system adds
  // it to its frame statistics.
  int32_t DispatchCount() const { return dispatchCount_; }
  vidGPU_BUFFER *DispatchArgs() const { return dispatchArgs_; }
  vidGPU_BUFFER *ConstantPage() const { return constantPage_; }

private:
  bool MergeStage(vidDRIVER_INTERFACE &ctx, int64_t h, int64_t n, vidGPU_BUFFER *indexBuffer,
                  sfxGPU_PARTICLE_DATA &data);

  int32_t shaderIndex_;
  vidGPU_BUFFER *constantPage_ = nullptr;
  vidGPU_BUFFER *dispatchArgs_ = nullptr;
  int32_t dispatchCount_ = 0;
};
