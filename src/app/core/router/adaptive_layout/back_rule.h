#pragma once

// What a back request (the Back key, Alt+Left, the mouse's back button) does in the tab shell.
enum class BackAction {
    goBack,           // the page was opened over another on its stack or from another branch: the router goes back
    leaveApplication, // on the root of the "home" branch: the platform is asked to leave the application
    goHomeBranch,     // on the root of any other branch: the "home" branch is shown
};

// homeBranch is the position of "home" in the current table (getIndexOfBranch); currentBranch is -1 outside the
// shell (the introduction), where no frame handles back and the platform is asked to leave.
BackAction backAction(bool canGoBack, int currentBranch, int homeBranch);
