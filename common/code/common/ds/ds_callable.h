// dsCALLABLE: the engine's 32-byte type-erased callable, used by thread start,
// deferred calls, callback batches and future continuations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

// Operations of dsCALLABLE's manage entry.
enum dsCALLABLE_OP : int32_t {
  dsCALLABLE_COPY = 0,
  dsCALLABLE_MOVE = 1,
  dsCALLABLE_DESTROY = 2,
};

template <typename Signature>
class dsCALLABLE;

// A callable object of 32 bytes: 24 bytes of inline storage and a pointer to
// an operations table {invoke, manage}. A null table is an empty callable.
//
// Callables sit in dsARRAYs, which relocate their elements as raw bytes. So
// only trivially copyable functors of at most 24 bytes live inline; anything
// else is kept in a heap block whose pointer is stored inline. Either way the
// 32 bytes can be moved with memcpy without breaking the held object.
template <typename R, typename... Args>
class dsCALLABLE<R(Args...)> {
public:
  typedef R (*INVOKE_FN)(const dsCALLABLE *self, Args... args);
  typedef void (*MANAGE_FN)(const dsCALLABLE *source, dsCALLABLE *destination, int32_t operation);
  struct OPS {
    INVOKE_FN invoke;
    MANAGE_FN manage;
  };

  static constexpr size_t INLINE_BYTES = 24;

  dsCALLABLE() : ops_(nullptr) {}
  dsCALLABLE(std::nullptr_t) : ops_(nullptr) {}

  template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, dsCALLABLE> &&
                                                    !std::is_same_v<std::decay_t<F>, std::nullptr_t>>>
  dsCALLABLE(F &&f) : ops_(nullptr) {
    Assign(std::forward<F>(f));
  }

  dsCALLABLE(const dsCALLABLE &other) : ops_(nullptr) {
    if (other.ops_) other.ops_->manage(&other, this, dsCALLABLE_COPY);
  }
  dsCALLABLE(dsCALLABLE &&other) noexcept : ops_(nullptr) {
    if (other.ops_) other.ops_->manage(&other, this, dsCALLABLE_MOVE);
  }
  dsCALLABLE &operator=(const dsCALLABLE &other) {
    if (this != &other) {
      dsCALLABLE copy(other);
      Reset();
      if (copy.ops_) copy.ops_->manage(&copy, this, dsCALLABLE_MOVE);
    }
    return *this;
  }
  dsCALLABLE &operator=(dsCALLABLE &&other) noexcept {
    if (this != &other) {
      Reset();
      if (other.ops_) other.ops_->manage(&other, this, dsCALLABLE_MOVE);
    }
    return *this;
  }
  ~dsCALLABLE() { Reset(); }

  // Destroys the held object; the callable becomes empty.
  void Reset() {
    if (ops_) ops_->manage(this, this, dsCALLABLE_DESTROY);
    ops_ = nullptr;
  }

  bool IsEmpty() const { return ops_ == nullptr; }
  explicit operator bool() const { return ops_ != nullptr; }

  // Calling an empty callable is a caller's error; it returns a default value
  // rather than jumping through a null table.
  R operator()(Args... args) const {
    if (!ops_) {
      if constexpr (std::is_void_v<R>) return;
      else return R();
    }
    return ops_->invoke(this, std::forward<Args>(args)...);
  }

  const OPS *GetOps() const { return ops_; }

private:
  template <typename F>
  static constexpr bool FitsInline =
      sizeof(F) <= INLINE_BYTES && alignof(F) <= alignof(void *) && std::is_trivially_copyable_v<F>;

  template <typename F>
  void Assign(F &&f) {
    typedef std::decay_t<F> FN;
    static_assert(std::is_copy_constructible_v<FN>, "dsCALLABLE holds copyable functors only");
    // A null pointer makes an empty callable. A function named directly can
    // never be null (and g++ warns when it is compared), so only pointers
    // held in variables are tested.
    if constexpr ((std::is_pointer_v<FN> && !std::is_function_v<std::remove_reference_t<F>>) ||
                  std::is_member_pointer_v<FN>) {
      if (f == nullptr) return;
    }
    if constexpr (FitsInline<FN>) {
      ::new (static_cast<void *>(storage_)) FN(std::forward<F>(f));
      ops_ = &InlineOps<FN>::ops;
    } else {
      FN *heap = new FN(std::forward<F>(f));
      *reinterpret_cast<FN **>(storage_) = heap;
      ops_ = &HeapOps<FN>::ops;
    }
  }

  template <typename FN>
  struct InlineOps {
    static R Invoke(const dsCALLABLE *self, Args... args) {
      FN *fn = const_cast<FN *>(reinterpret_cast<const FN *>(self->storage_));
      return (*fn)(std::forward<Args>(args)...);
    }
    static void Manage(const dsCALLABLE *source, dsCALLABLE *destination, int32_t operation) {
      switch (operation) {
        case dsCALLABLE_COPY:
        case dsCALLABLE_MOVE:
          ::new (static_cast<void *>(destination->storage_)) FN(*reinterpret_cast<const FN *>(source->storage_));
          destination->ops_ = &ops;
          if (operation == dsCALLABLE_MOVE) const_cast<dsCALLABLE *>(source)->ops_ = nullptr;
          break;
        default:
          destination->ops_ = nullptr;
          break;
      }
    }
    static constexpr OPS ops = {&Invoke, &Manage};
  };

  template <typename FN>
  struct HeapOps {
    static FN *Get(const dsCALLABLE *self) { return *reinterpret_cast<FN *const *>(self->storage_); }
    static R Invoke(const dsCALLABLE *self, Args... args) { return (*Get(self))(std::forward<Args>(args)...); }
    static void Manage(const dsCALLABLE *source, dsCALLABLE *destination, int32_t operation) {
      switch (operation) {
        case dsCALLABLE_COPY:
          *reinterpret_cast<FN **>(destination->storage_) = new FN(*Get(source));
          destination->ops_ = &ops;
          break;
        case dsCALLABLE_MOVE:
          *reinterpret_cast<FN **>(destination->storage_) = Get(source);
          destination->ops_ = &ops;
          const_cast<dsCALLABLE *>(source)->ops_ = nullptr;
          break;
        default:
          delete Get(destination);
          destination->ops_ = nullptr;
          break;
      }
    }
    static constexpr OPS ops = {&Invoke, &Manage};
  };

  alignas(void *) unsigned char storage_[INLINE_BYTES];
  const OPS *ops_;
};

static_assert(sizeof(dsCALLABLE<void()>) == 32, "dsCALLABLE must stay 32 bytes");

/*
  dsCALLABLE_HOLDER: a callable shared between threads by reference count,
  for continuations that several owners may run or drop. Run does nothing
  when the held callable is empty; the last Release deletes the holder.
*/
template <typename Signature>
class dsCALLABLE_HOLDER;

template <typename R, typename... Args>
class dsCALLABLE_HOLDER<R(Args...)> {
public:
  explicit dsCALLABLE_HOLDER(dsCALLABLE<R(Args...)> callable) : callable_(std::move(callable)) {}
  virtual ~dsCALLABLE_HOLDER() = default;
  dsCALLABLE_HOLDER(const dsCALLABLE_HOLDER &) = delete;
  dsCALLABLE_HOLDER &operator=(const dsCALLABLE_HOLDER &) = delete;

  void AddRef() { __atomic_add_fetch(&refCount_, 1, __ATOMIC_ACQ_REL); }
  void Release() {
    if (__atomic_sub_fetch(&refCount_, 1, __ATOMIC_ACQ_REL) == 0) delete this;
  }

  virtual void Run(Args... args) {
    if (!callable_.IsEmpty()) callable_(std::forward<Args>(args)...);
  }

private:
  int32_t refCount_ = 1;
  dsCALLABLE<R(Args...)> callable_;
};
