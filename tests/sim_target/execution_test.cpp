// mdlSetupRuntimeResources and the model instance: what the instance, its data map and the
// module-level task data hold after set-up, for one block and for two.
#include <gtest/gtest.h>

#include <cstdint>

#include <cstring>
#include <memory>
#include <vector>

#include "execution.h"
#include "host_harness.h"
#include "model_instance.h"
#include "nonfinite.h"
#include "registration.h"

namespace {

// A block registered and given its run-time storage, as the simulator does before set-up.
std::unique_ptr<simtest::HostBlock> registeredBlock(int firstSampleTaskId = 0) {
    auto block = std::make_unique<simtest::HostBlock>();
    mdlInitializeSizes(block->S());
    EXPECT_EQ(ssGetErrorStatus(block->S()), nullptr);
    block->allocateRunTime(firstSampleTaskId);
    // Drops what registration recorded, so that a test sees only the host calls made by set-up
    // itself.
    block->generic().clearRecordings();
    return block;
}

ModelInstance *instanceOf(simtest::HostBlock &block) {
    // The instance lives in the block's first work vector, so the pointer is good only while the
    // block exists and only after allocateRunTime.
    return static_cast<ModelInstance *>(ssGetDWork(block.S(), 0));
}

TEST(Setup, FillsTheInstanceAndHandsOverItsDataMap) {
    auto block = registeredBlock(3);
    // The host's answer, 5, differs from the first sample task id, 3, so a mix-up of the two
    // sources shows in systemTaskIds below.
    block->generic().setTaskIdAnswer(5);
    // Storage arrives dirty: set-up must clear every member it does not set.
    std::memset(instanceOf(*block), 0xAB, sizeof(ModelInstance));
    mdlSetupRuntimeResources(block->S());
    ASSERT_EQ(ssGetErrorStatus(block->S()), nullptr);
    // Compares the whole sequence, so an additional, missing or reordered host call fails as well.
    EXPECT_EQ(block->generic().operations(), (std::vector<int>{95, 96, 64}));

    const ModelInstance *inst = instanceOf(*block);
    // The host must get the address of the map inside the instance, not of a copy.
    EXPECT_EQ(block->generic().dataMap(), &inst->dataMap);
    EXPECT_EQ(inst->block, block->S());
    EXPECT_EQ(inst->runMarkers[0], block->generic().runMarker());
    // Nothing fills this second marker; it is null only because set-up cleared the 0xAB bytes.
    EXPECT_EQ(inst->runMarkers[1], nullptr);
    EXPECT_EQ(inst->systemTaskIds[0], 5);
    EXPECT_EQ(inst->systemTaskIds[1], 3);
    EXPECT_EQ(globalTaskIds[0], 3);
    // These pointers lead back into the same instance, so a bytewise copy of an instance would
    // still refer to the original's arrays. The global ids, in contrast, lie outside it.
    EXPECT_EQ(inst->taskInfo.runMarkers, inst->runMarkers);
    EXPECT_EQ(inst->taskInfo.systemTaskIds, inst->systemTaskIds);
    EXPECT_EQ(inst->taskInfo.globalTaskIds, globalTaskIds);

    const InstanceDataMap &map = inst->dataMap;
    EXPECT_EQ(map.version, 1);
    EXPECT_EQ(map.staticMap, getStaticDataMap());
    EXPECT_EQ(map.dataAddresses, nullptr);
    EXPECT_EQ(map.varDimsAddresses, nullptr);
    EXPECT_EQ(map.path, nullptr);
    EXPECT_EQ(map.secondInstance, nullptr);
    EXPECT_EQ(map.childMaps, nullptr);
    EXPECT_EQ(map.numChildMaps, 0);
    EXPECT_EQ(map.contStateStartIndex, 0) << "the -1 passed in is for the parent branch only";
    EXPECT_EQ(map.taskInfo, &inst->taskInfo);
}

TEST(Setup, StaticDataMapDeclaresNothingButOneDataType) {
    auto block = registeredBlock();
    const StaticDataMap *map = getStaticDataMap();
    // Set-up runs twice on purpose: the static map is shared between instances, so values planted
    // after the first call must be zeroed by the second.
    mdlSetupRuntimeResources(block->S());
    map->logging->contextSystems[0] = 9;  // a previous instance's leftovers
    map->logging->contextSystems[1] = 9;
    mdlSetupRuntimeResources(block->S());
    // One sum stands for all the counts: with none negative, it is 0 only if each of them is 0.
    EXPECT_EQ(map->numSignals + map->numRootInputs + map->numRootOutputs + map->numBlockParameters +
                  map->numModelParameters + map->numStates,
              0);
    EXPECT_EQ(map->numDimensions + map->numFixPointMaps + map->numElements + map->numSampleTimes,
              0);
    ASSERT_EQ(map->numDataTypes, 1);
    EXPECT_STREQ(map->dataTypes[0].cName, "");
    EXPECT_STREQ(map->dataTypes[0].simulatorName, "");
    EXPECT_STREQ(map->targetType, "float");
    ASSERT_NE(map->logging, nullptr);
    EXPECT_EQ(map->logging->numContextSystems, 2);
    EXPECT_EQ(map->logging->contextSystems[0], 0);
    EXPECT_EQ(map->logging->contextSystems[1], 0);
    ASSERT_NE(map->logging->names, nullptr);
    EXPECT_STREQ(map->logging->names->systemName, "");
}

TEST(Setup, ContextTaskMinus2BecomesZero) {
    const struct {
        // Only -2 is translated. The -1 and -5 rows would fail if set-up turned every negative id
        // into 0, and the 4 row shows that ordinary ids pass unchanged.
        int32_t reported, stored;
    } cases[] = {{-2, 0}, {-1, -1}, {0, 0}, {4, 4}, {-5, -5}};
    for (const auto &c : cases) {
        auto block = registeredBlock();
        block->generic().setTaskIdAnswer(c.reported);
        mdlSetupRuntimeResources(block->S());
        EXPECT_EQ(instanceOf(*block)->systemTaskIds[0], c.stored) << "reported " << c.reported;
    }
}

TEST(Setup, WithoutHostFunctionKeepsTheDefaults) {
    simtest::HostBlock block(SS_MODE_NORMAL, true, true);
    mdlInitializeSizes(block.S());
    block.allocateRunTime(2);
    // Removed only after registration and allocation, so set-up alone has to cope with the null
    // entry.
    block.S()->entries.genericFcn = nullptr;
    mdlSetupRuntimeResources(block.S());
    ASSERT_EQ(ssGetErrorStatus(block.S()), nullptr);
    EXPECT_EQ(instanceOf(block)->runMarkers[0], nullptr);
    // With no host to ask, the marker stays null and the context task id 0, while the second id
    // still comes from the block's own first sample task id, 2.
    EXPECT_EQ(instanceOf(block)->systemTaskIds[0], 0);
    EXPECT_EQ(instanceOf(block)->systemTaskIds[1], 2);
}

TEST(Setup, MissingInstanceStorageIsAnError) {
    simtest::HostBlock block(SS_MODE_NORMAL, true, /*dworkEntry=*/false);
    mdlInitializeSizes(block.S());
    block.allocateRunTime();
    mdlSetupRuntimeResources(block.S());
    // Set-up has to notice the absent storage before it writes through the pointer, and must stop
    // there: operation 64, the last one of a normal set-up, is never reached.
    EXPECT_STREQ(ssGetErrorStatus(block.S()), EXECUTION_ERROR_NO_INSTANCE);
    EXPECT_FALSE(block.called(64));
}

TEST(Setup, TwoBlocksShareGlobalTaskIds) {
    auto first = registeredBlock(1);
    auto second = registeredBlock(2);
    mdlSetupRuntimeResources(first->S());
    EXPECT_EQ(globalTaskIds[0], 1);
    // The second set-up overwrites the module-level id, 1 becoming 2. Code that needs a block's
    // own id must therefore read systemTaskIds[1], which keeps the value of that block's set-up.
    mdlSetupRuntimeResources(second->S());
    EXPECT_EQ(globalTaskIds[0], 2);
    EXPECT_EQ(instanceOf(*first)->systemTaskIds[1], 1) << "copied at its own set-up";
    EXPECT_EQ(instanceOf(*second)->systemTaskIds[1], 2);
    EXPECT_EQ(instanceOf(*first)->taskInfo.globalTaskIds,
              instanceOf(*second)->taskInfo.globalTaskIds);
    // Both blocks refer to one static map and one global id array; only the instances are
    // separate.
    EXPECT_EQ(instanceOf(*first)->dataMap.staticMap, instanceOf(*second)->dataMap.staticMap);
    EXPECT_NE(instanceOf(*first), instanceOf(*second));
}

TEST(Setup, InitialisesTheNonFiniteConstants) {
    auto block = registeredBlock();
    // Overwritten first, so that the check cannot pass on values left by an earlier test in the
    // same process.
    infDouble = 0.0;
    minusInfSingle = 0.0f;
    mdlSetupRuntimeResources(block->S());
    // The sign is compared as well, since a constant with the wrong sign would still be infinite.
    EXPECT_TRUE(isInfDouble(infDouble) && infDouble > 0);
    EXPECT_TRUE(isInfSingle(minusInfSingle) && minusInfSingle < 0);
}

// The parent's child list is followed by a guard slot that no call may touch: a write one past
// the list is seen in every build, not only under the address sanitizer.
InstanceDataMap *const kGuard = reinterpret_cast<InstanceDataMap *>(std::uintptr_t{0x6a6a6a6a});

TEST(InstanceParentBranch, EntersTheChildInTheParentsList) {
    InstanceDataMap *children[3] = {nullptr, nullptr, kGuard};
    InstanceDataMap parent{};
    parent.childMaps = children;
    parent.numChildMaps = 2;
    ModelInstance child;
    // Child index 1 is the last valid one in a list of 2, so the entry lands directly before the
    // guard. The 4 is the continuous state start index, which is stored because both parent and
    // path are given.
    initModelInstance(nullptr, 0, &child, nullptr, 0, &parent, "Top/Child", 1, 4);
    EXPECT_EQ(children[0], nullptr);
    EXPECT_EQ(children[1], &child.dataMap);
    EXPECT_EQ(children[2], kGuard);
    EXPECT_STREQ(child.dataMap.path, "Top/Child");
    EXPECT_EQ(child.dataMap.contStateStartIndex, 4);
}

TEST(InstanceParentBranch, TakenOnlyWithParentAndPath) {
    InstanceDataMap *children[1] = {nullptr};
    InstanceDataMap parent{};
    parent.childMaps = children;
    parent.numChildMaps = 1;
    ModelInstance child;
    // Parent without path, then path without parent: each alone must leave the branch untaken. The
    // start index then stays 0 although 4 is passed, and the path stays null.
    initModelInstance(nullptr, 0, &child, nullptr, 0, &parent, nullptr, 0, 4);
    EXPECT_EQ(children[0], nullptr);
    EXPECT_EQ(child.dataMap.contStateStartIndex, 0);
    initModelInstance(nullptr, 0, &child, nullptr, 0, nullptr, "Top/Child", 0, 4);
    EXPECT_EQ(child.dataMap.path, nullptr);
}

TEST(InstanceParentBranch, ChildIndexOutsideTheParentsListWritesNothing) {
    InstanceDataMap *children[2] = {nullptr, kGuard};
    InstanceDataMap parent{};
    parent.childMaps = children;
    // The list is declared one shorter than the array, so index 1 is the first invalid one and
    // would hit the guard if the check allowed index == count.
    parent.numChildMaps = 1;
    ModelInstance child;
    // Beside the two neighbours of the valid range, the extreme values catch a check that narrows
    // or overflows, or that tests only the upper end.
    for (int32_t index : {1, 2, -1, INT32_MAX, INT32_MIN}) {
        initModelInstance(nullptr, 0, &child, nullptr, 0, &parent, "Top/Child", index, 4);
        EXPECT_EQ(children[0], nullptr) << index;
        EXPECT_EQ(children[1], kGuard) << index;
    }
    // A parent with a null list and count 0 makes even index 0 invalid. The path is still set, so
    // a refused index skips only the list entry and not the rest of the parent branch.
    InstanceDataMap noList{};
    initModelInstance(nullptr, 0, &child, nullptr, 0, &noList, "Top/Child", 0, 4);
    EXPECT_STREQ(child.dataMap.path, "Top/Child");
}

}  // namespace
