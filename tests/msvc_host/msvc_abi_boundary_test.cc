// The Visual C++ face's adapter as plain C++: a host view laid out as that
// ABI lays it out, the controller driven through its table, and the factory
// when memory runs out. Runs natively (under the sanitizers) and under Wine;
// the freestanding host beside it checks the same face across the real ABI.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "controller/msvc_abi_boundary.h"
#include "platform/tooling/process.h"
#include "support/controller_fixture.h"
#include "support/delete_from_view_cases.h"

namespace {

// Counts down to an allocation that fails; negative: none fails. Only the
// thread that arms it is affected.
thread_local long allocationsBeforeFailure = -1;
thread_local bool allocationFailed = false;

}  // namespace

void* operator new(std::size_t bytes) {
  if (allocationsBeforeFailure == 0) {
    allocationsBeforeFailure = -1;
    allocationFailed = true;
    throw std::bad_alloc();
  }
  if (allocationsBeforeFailure > 0) --allocationsBeforeFailure;
  if (void* memory = std::malloc(bytes != 0 ? bytes : 1)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace zorvamx::testing {
namespace {

using msvc_abi::Controller;
using msvc_abi::View;
using msvc_abi::ViewVftable;

// A host's view in the Visual C++ layout, forwarding to a recording view.
struct HostView {
  View base;
  RecordingView* recording;
  std::atomic<int> destructorCalls{0};

  static HostView* Of(View* view) { return reinterpret_cast<HostView*>(view); }
};
static_assert(std::is_standard_layout_v<HostView>);

constexpr ViewVftable kHostViewVftable = {
    [](View* self, unsigned) -> void* {
      ++HostView::Of(self)->destructorCalls;
      return self;
    },
    [](View* self, int control, bool enabled) {
      HostView::Of(self)->recording->SetControlEnabled(control, enabled);
    },
    [](View* self, int control, double value) {
      HostView::Of(self)->recording->SetControlValue(control, value);
    },
    [](View* self) { HostView::Of(self)->recording->OnSpeakerModeSupported(); },
    [](View* self) { HostView::Of(self)->recording->OnSpeakerModeNotSupported(); },
};

class MsvcAbiBoundaryTest : public ControllerTest {
 protected:
  MsvcAbiBoundaryTest() : host_{{&kHostViewVftable}, &view_} {}
  ~MsvcAbiBoundaryTest() override {
    if (controller_ != nullptr) controller_->vftable->scalarDeletingDestructor(controller_, 1);
    EXPECT_EQ(host_.destructorCalls.load(), 0) << "the library destroyed the host's view";
  }

  HostView host_;
  Controller* controller_ = nullptr;
};

TEST_F(MsvcAbiBoundaryTest, EverySlotOfTheTableReachesTheController) {
  WriteSettings(1, 0, 0);
  WriteBypass(1, 0);
  controller_ = msvc_abi::zorvamx_msvc_CreateController(&host_.base, kEndpointId);
  ASSERT_NE(controller_, nullptr);
  EXPECT_EQ(view_.callCount(), 0u);
  controller_->vftable->initialize(controller_);
  ExpectViewReaches(ExpectedView({true, false, false, true, false}));

  const struct {
    void (*const* slot)(Controller*);
    bool enabled, threeD, autoVolume;  // afterwards
  } steps[] = {
      {&controller_->vftable->toggle3dEnabled, true, true, false},
      {&controller_->vftable->toggleAutoVolumeEnabled, true, true, true},
      {&controller_->vftable->toggleEnabled, false, true, true},
      {&controller_->vftable->restoreDefaults, true, false, false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.slot - &controller_->vftable->initialize + 1);
    (*step.slot)(controller_);
    ExpectViewReaches(ExpectedView({step.enabled, step.threeD, step.autoVolume, true, false}));
  }

  WriteBypass(0, 0);
  ExpectViewReaches(ExpectedView({true, false, false, false, false}));
  EXPECT_EQ(view_.GroupFault(), "");
}

TEST_F(MsvcAbiBoundaryTest, SlotZeroEndsTheViewCallsWithOrWithoutFreeing) {
  for (unsigned flags : {0u, 1u}) {
    SCOPED_TRACE(flags);
    WriteSettings(1, 0, 0);
    WriteBypass(1, 0);
    controller_ = msvc_abi::zorvamx_msvc_CreateController(&host_.base, kEndpointId);
    ASSERT_NE(controller_, nullptr);
    controller_->vftable->initialize(controller_);
    ExpectViewReaches(ExpectedView({true, false, false, true, false}));
    EXPECT_EQ(controller_->vftable->scalarDeletingDestructor(controller_, flags), controller_);
    if (flags == 0) {
      // Destroyed, not freed: the memory is still there to be freed.
      controller_->vftable->scalarDeletingDestructor(controller_, 1);
    }
    controller_ = nullptr;
    const size_t callsAtDelete = view_.callCount();
    // What the controller would show, had it lived on.
    WriteDword(kSettingsKey, settings::k3dEnabledValue, 1);
    WriteBypass(0, 1);
    view_.WaitForQuiet();
    EXPECT_EQ(view_.callCount(), callsAtDelete);
  }
}

TEST_F(MsvcAbiBoundaryTest, TheFactoryReturnsNullWhenAnyAllocationFails) {
  // Fails the first allocation, then the second, and so on, until the
  // factory makes a controller without a failure.
  for (long failing = 0;; ++failing) {
    SCOPED_TRACE(failing);
    allocationFailed = false;
    allocationsBeforeFailure = failing;
    Controller* controller = msvc_abi::zorvamx_msvc_CreateController(&host_.base, kEndpointId);
    allocationsBeforeFailure = -1;
    if (!allocationFailed) {
      ASSERT_NE(controller, nullptr);
      EXPECT_GT(failing, 2) << "the factory allocates its view, its controller and itself";
      controller->vftable->scalarDeletingDestructor(controller, 1);
      break;
    }
    EXPECT_EQ(controller, nullptr);
  }
  EXPECT_EQ(view_.callCount(), 0u);
}

// The delete-from-a-view-call cases through the table a Visual C++ host
// calls: slot 0 with bit 0 set, as its `delete` does.
class MsvcDeleteFromViewTest : public DeleteFromViewTest {
 protected:
  HostView host_{{&kHostViewVftable}, &view_};
};

TEST_P(MsvcDeleteFromViewTest, WaitsForNoThreadAndEndsTheCalls) {
  Run([this](const wchar_t* endpointId) -> FaceController {
    Controller* controller = msvc_abi::zorvamx_msvc_CreateController(&host_.base, endpointId);
    return {[controller] { controller->vftable->initialize(controller); },
            [controller] { controller->vftable->scalarDeletingDestructor(controller, 1); }};
  });
  EXPECT_EQ(host_.destructorCalls.load(), 0) << "the library destroyed the host's view";
}

INSTANTIATE_TEST_SUITE_P(Cases, MsvcDeleteFromViewTest, ::testing::ValuesIn(kDeleteCases),
                         [](const auto& info) { return std::string(info.param.name); });

const msvc_abi::ViewBaseVftable& kBaseTable = msvc_abi::zorvamx_msvc_ViewBase_vftable;

TEST(MsvcViewBaseTest, TheBaseInstallsItsTableAndCopiesNothing) {
  const ViewVftable* const base = reinterpret_cast<const ViewVftable*>(&kBaseTable);
  View view{&kHostViewVftable};
  EXPECT_EQ(msvc_abi::zorvamx_msvc_ViewBase_Construct(&view), &view);
  EXPECT_EQ(view.vftable, base);

  View copy{&kHostViewVftable};
  EXPECT_EQ(msvc_abi::zorvamx_msvc_ViewBase_CopyConstruct(&copy, &view), &copy);
  EXPECT_EQ(copy.vftable, base);

  View assigned{&kHostViewVftable};
  EXPECT_EQ(msvc_abi::zorvamx_msvc_ViewBase_Assign(&assigned, &view), &assigned);
  EXPECT_EQ(assigned.vftable, &kHostViewVftable);

  msvc_abi::zorvamx_msvc_ViewBase_Destroy(&assigned);
  EXPECT_EQ(assigned.vftable, base);

  View destroyed{&kHostViewVftable};
  EXPECT_EQ(kBaseTable.scalarDeletingDestructor(&destroyed, 0), &destroyed);
  EXPECT_EQ(destroyed.vftable, base);
}

// Calls that must end the process, each run in a child: this program started
// again as `msvc_abi_tests --end-the-process NAME` (see main below).
// GoogleTest's own death tests start the child by the program's narrow path
// on Windows, which a folder outside the ANSI code page breaks.
struct EndingCall {
  const char* name;
  void (*call)();
};
const EndingCall kEndingCalls[] = {
    {"pure-slot", [] { kBaseTable.pureSlots[0](); }},
    // Freeing an object that is only the base cannot come from correct code,
    // and would put the host's memory on this library's heap.
    {"base-deleting-destructor-freeing",
     [] {
       View view{&kHostViewVftable};
       kBaseTable.scalarDeletingDestructor(&view, 1);
     }},
};

// The child's exit code: 0 when the call returned, -1 when it did not end.
int ExitCodeOfChildRunning(const char* name) {
  std::wstring wide(name, name + std::char_traits<char>::length(name));
  std::unique_ptr<platform::ChildProcess> child = platform::ChildProcess::Start(
      {platform::SiblingExecutable(L"msvc_abi_tests"), L"--end-the-process", wide});
  if (!child) return -1;
  return child->WaitFor(60000);
}

TEST(MsvcViewBaseDeathTest, EveryPureSlotHoldsOneHandlerThatEndsTheProcess) {
  for (auto* slot : kBaseTable.pureSlots) {
    EXPECT_EQ(slot, kBaseTable.pureSlots[0]);
  }
  int code = ExitCodeOfChildRunning("pure-slot");
  EXPECT_NE(code, 0) << "the pure slot returned";
  EXPECT_NE(code, -1) << "the child did not start or did not end";
}

TEST(MsvcViewBaseDeathTest, TheBaseDeletingDestructorEndsTheProcessWhenAskedToFree) {
  int code = ExitCodeOfChildRunning("base-deleting-destructor-freeing");
  EXPECT_NE(code, 0) << "the deleting destructor returned";
  EXPECT_NE(code, -1) << "the child did not start or did not end";
}

}  // namespace
}  // namespace zorvamx::testing

// `--end-the-process NAME` runs one of kEndingCalls and, should it return,
// exits 0; anything else runs the tests.
int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--end-the-process") {
    for (const auto& ending : zorvamx::testing::kEndingCalls) {
      if (std::string(argv[2]) == ending.name) ending.call();
    }
    return 0;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
