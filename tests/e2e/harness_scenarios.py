"""The harness itself: a step that does not come about fails at once, with a screenshot."""

from e2e import StepFailed, scenario


def expect_failure(s, what, step):
    """Runs a step that must fail; returns the failure after checking its screenshot."""
    try:
        step()
    except StepFailed as failure:
        s.check(what in str(failure), f"the failure says {str(failure)!r}, not {what!r}")
        s.check(failure.shot is not None and failure.shot.is_file(),
                f"the failure left no screenshot ({failure.shot})")
        s.check(failure.shot.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n",
                f"{failure.shot} is not a PNG file")
        s.check((s.out / "accessibility-tree.txt").is_file(),
                "the failure left no accessibility tree")
        s.log(f"failed as it should: {failure}")
        return failure
    s.fail(f"the step that should fail passed: {what}")


@scenario
def wrong_caption_fails_with_screenshot(s):
    desk = s.start("orvandel")
    main = desk.window("Tessaline Orvandel", role="frame")
    expect_failure(s, 'window "Tessaline Orvandle" of orvandel did not appear; '
                      'shown: frame "Tessaline Orvandel"',
                   lambda: desk.window("Tessaline Orvandle", timeout=1))
    expect_failure(s, 'push button "Unlock Now..." in frame "Tessaline Orvandel"',
                   lambda: main.find("push button", "Unlock &Now...", timeout=0.5))
    expect_failure(s, "orvandel did not end within 1 s", lambda: desk.exit_code(timeout=1))
    main.menu("&File", "E&xit")
    desk.exit_code(expect=0)


@scenario
def program_that_ends_early_fails_at_once(s):
    # A program that never shows its window is reported when it ends, not after the wait.
    app = s.start("false")
    failure = expect_failure(s, "false ended with exit code 1 before its window appeared",
                             lambda: app.window("Anything", timeout=30))
    s.check(failure is not None, "no failure")
