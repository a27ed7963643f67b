#pragma once

// What a back request (the Back key, Alt+Left, the mouse's back button) does in the tab shell.
enum class BackAction {
    pop,              // the current branch has a page above its root: that page goes
    leaveApplication, // on the root of the "home" branch: the platform is asked to leave the application
    goHomeBranch,     // on the root of any other branch: the "home" branch is shown
};

// homeBranch is the position of "home" in the current table (getIndexOfBranch); currentBranch is -1 outside the
// shell (the introduction), where no frame handles back and the platform is asked to leave.
BackAction backAction(bool canPop, int currentBranch, int homeBranch);
