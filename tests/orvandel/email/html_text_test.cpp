// The text of an HTML mail, as the import reads an order form out of it.
#include "email/html_text.h"

#include <gtest/gtest.h>

using orvandel::HtmlMayShowMarker;
using orvandel::HtmlToText;

// Text that is not empty always ends in one line feed, even where the HTML has none; only empty
// input gives empty text. In the link case the ">" inside the quoted attribute does not end the
// tag. The byte strings are split, as in "\xE9" "e", because a hex escape would take the following
// "e" or "5" as more of its digits.
TEST(HtmlToText, ShowsTheTextAsLines) {
    const struct { const char* name; std::string html; std::string text; } cases[] = {
        {"tags dropped", "<p>Hello <b>there</b>, <a href=\"x>y\">you</a></p>", "Hello there, you\n"},
        {"<br> ends a line, also one left empty", "one<br>two<BR/><br />three", "one\ntwo\n\nthree\n"},
        {"a block's ends end a line once", "<div>one</div><div><p>two</p></div>three", "one\ntwo\nthree\n"},
        {"an empty line in a div", "<div>one</div><div><br></div><div>two</div>", "one\n\ntwo\n"},
        {"source line breaks and runs of blanks are one blank", "  one\r\n   two\tthree  <br>\n  four",
         "one two three\nfour\n"},
        {"pre keeps its lines and blanks", "<pre>a  b\r\n  c</pre>d", "a  b\n  c\nd\n"},
        {"named references", "&lt;QVOF&gt; &amp; &quot;x&quot; &apos;", "<QVOF> & \"x\" '\n"},
        {"numeric references", "&#60;QVOF&#62;&#x3C;&#X3e;", "<QVOF><>\n"},
        {"no-break spaces are kept", "a&nbsp;&nbsp;&nbsp;b", "a   b\n"},
        {"characters beyond ASCII as Windows-1252", "Ren&eacute;e &euro;5 &#8217;", "Ren\xE9" "e \x80" "5 \x92\n"},
        {"one Windows-1252 cannot hold", "&#x4E2D;", "?\n"},
        {"an unknown reference stays", "a &bogus; b & c", "a &bogus; b & c\n"},
        {"head, style and script hold no text",
         "<html><head><title>T</title><style>p{}</style></head><body><script>var a = '<p>';</script>x</body>",
         "x\n"},
        {"comments dropped", "a<!-- <p>hidden</p> -->b", "ab\n"},
        {"a lone < is text", "1 < 2", "1 < 2\n"},
        {"a tag left open ends the text", "a<span class=\"x", "a\n"},
        {"empty", "", ""},
    };
    // The case's name is printed on failure, as the HTML alone does not say which rule broke.
    for (const auto& c : cases) EXPECT_EQ(HtmlToText(c.html), c.text) << c.name;
}

TEST(HtmlMayShowMarker, OnlyLettersOrNumericReferencesMakeTheMarker) {
    const struct { const char* html; bool may; } cases[] = {
        {"&lt;QVOF&gt;", true},
        {"Q<b>V</b>O<i>F</i>", true},
        {"&#81;VOF", true},
        {"<p>Merry Christmas</p>", false},
        {"QVO only", false},
    };
    // The check may err in one direction only: a yes for a mail without the marker costs a
    // conversion, but a no for one that shows it would lose an order. So "&#81;VOF", which turns
    // into QVOF, must give yes, while "QVO only" has no F and may give no.
    for (const auto& c : cases) {
        EXPECT_EQ(HtmlMayShowMarker(c.html), c.may) << c.html;
        // Whenever the text shows the marker, the test says it may.
        if (HtmlToText(c.html).find("QVOF") != std::string::npos) {
            EXPECT_TRUE(HtmlMayShowMarker(c.html)) << c.html;
        }
    }
}
