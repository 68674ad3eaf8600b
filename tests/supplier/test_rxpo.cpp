// The RxPO binding and the text the outside lab system reads.
#include <gtest/gtest.h>

#include "supplier/xml/rxpo_preferred.h"
#include "supplier/xml/xmltext.h"

namespace {

// Formats from the root element, so the result holds no XML declaration, and its lines end in CR
// LF.
std::string text(const TXMLRxPODocument& doc) { return formatxmlelement(doc.RxPO().DOMNode()); }

TEST(RxPO, NewDocument) {
  const TXMLRxPODocument doc = NewRxPO();
  EXPECT_EQ(doc.RxPO().NodeName(), "RxPO");
  EXPECT_EQ(text(doc), "<RxPO/>\r\n");
  // Counts element nodes on the top level and passes over other kinds, so the check is for a
  // single root whatever else stands beside it.
  int elements = 0;
  for (pugi::xml_node n = doc.Document().first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element) ++elements;
  EXPECT_EQ(elements, 1);
}

// Children stand in the order in which they were first read or set, so the order of calls decides
// the text. Attributes are free of this: Status and Edge are set last but stand in the start tag
// of Job. The binding objects are const because they point into the document, and setting a value
// changes the document, not the object.
TEST(RxPO, ElementsInOrderOfFirstTouch) {
  const TXMLRxPODocument doc = NewRxPO();
  const TXMLJob job = doc.RxPO().Job().Add();
  job.SetRxNum("12345");
  (void)job.Patient().Name();  // a read creates both
  job.Account().SetId("ACC");
  job.SetStatus("NEW");
  job.SetEdge("E");
  EXPECT_EQ(text(doc),
            "<RxPO>\r\n"
            "  <Job Status=\"NEW\" Edge=\"E\">\r\n"
            "    <RxNum>12345</RxNum>\r\n"
            "    <Patient>\r\n"
            "      <Name/>\r\n"
            "    </Patient>\r\n"
            "    <Account>\r\n"
            "      <Id>ACC</Id>\r\n"
            "    </Account>\r\n"
            "  </Job>\r\n"
            "</RxPO>\r\n");
}

TEST(RxPO, PropertySetTwiceKeepsItsPlace) {
  const TXMLRxPODocument doc = NewRxPO();
  const TXMLJob job = doc.RxPO().Job().Add();
  const TXMLLensType lens = job.Lens().Add();
  lens.Thick().SetText("4.2");
  lens.Thick().SetForm("C");
  lens.SetColor("GRY");
  // The second round finds the existing Thick element and overwrites its text and attribute. It
  // stays before Color and no second element appears.
  lens.Thick().SetText("1.8");
  lens.Thick().SetForm("E");
  EXPECT_EQ(lens.Thick().Text(), "1.8");
  EXPECT_EQ(formatxmlelement(lens.DOMNode()),
            "<Lens>\r\n"
            "  <Thick Form=\"E\">1.8</Thick>\r\n"
            "  <Color>GRY</Color>\r\n"
            "</Lens>\r\n");
}

TEST(RxPO, ListsAppendAndInsert) {
  const TXMLRxPODocument doc = NewRxPO();
  const TXMLJobList jobs = doc.RxPO().Job();
  jobs.Add().SetRxNum("1");
  jobs.Add().SetRxNum("2");
  // Inserting at 1 turns 1, 2 into 1, 3, 2. An index past the end, like the 9 below, appends
  // instead of failing.
  jobs.Insert(1).SetRxNum("3");
  jobs.Insert(9).SetRxNum("4");
  ASSERT_EQ(jobs.Count(), 4);
  EXPECT_EQ(jobs[0].RxNum(), "1");
  EXPECT_EQ(jobs[1].RxNum(), "3");
  EXPECT_EQ(jobs[2].RxNum(), "2");
  EXPECT_EQ(jobs[3].RxNum(), "4");
  // Removes "3" and leaves 1, 2, 4. Remove then takes the item at index 2 and returns the index it
  // had.
  jobs.Delete(1);
  EXPECT_EQ(jobs.Remove(jobs[2]), 2);
  EXPECT_EQ(jobs.Count(), 2);
  // Reading past the end throws, unlike inserting there.
  EXPECT_THROW((void)jobs[5], std::out_of_range);

  // Items of one list need not stand together.
  const TXMLJob job = jobs[0];
  job.Service().Add().SetText("SF");
  // The frame now stands between the two services. The list counts elements of its own name, so
  // Service()[1] is still CR65.
  job.Frame().SetSKU("X");
  job.Service().Add().SetText("CR65");
  // Coat is a list of plain texts: Add and Insert take the string and indexing returns it. HC
  // inserted at 0 moves AR to 1.
  job.Coat().Add("AR");
  job.Coat().Insert(0, "HC");
  EXPECT_EQ(job.Service().Count(), 2);
  EXPECT_EQ(job.Service()[1].Text(), "CR65");
  EXPECT_EQ(job.Coat()[0], "HC");
  EXPECT_EQ(job.Coat().Items(1), "AR");
  job.Coat().Clear();
  EXPECT_EQ(job.Coat().Count(), 0);
}

TEST(RxPO, AttributeAndChildOfOneName) {
  const TXMLRxPODocument doc = NewRxPO();
  const TXMLBroker broker = doc.RxPO().Broker();
  // Broker has an attribute and a child element both called Id, so the attribute has its own pair
  // of methods. Setting one must not touch the other.
  broker.SetIdAttr("B1");
  broker.SetId("inner");
  broker.SetNId(-42);
  EXPECT_EQ(broker.IdAttr(), "B1");
  EXPECT_EQ(broker.Id(), "inner");
  EXPECT_EQ(broker.NId(), -42);
  EXPECT_EQ(text(doc),
            "<RxPO>\r\n"
            "  <Broker Id=\"B1\">\r\n"
            "    <Id>inner</Id>\r\n"
            "    <NId>-42</NId>\r\n"
            "  </Broker>\r\n"
            "</RxPO>\r\n");
}

TEST(RxPO, NumbersAndAttributesReadBack) {
  const TXMLRxPODocument doc = NewRxPO();
  const TXMLJob job = doc.RxPO().Job().Add();
  // Larger than a signed 32-bit number can hold, so a signed conversion on the way would show.
  job.SetInvNum(4000000000u);
  job.SetEqui(1.5f);
  const TXMLLensType lens = job.Lens().Add();
  lens.SetSize(65);
  EXPECT_EQ(job.InvNum(), 4000000000u);
  EXPECT_FLOAT_EQ(job.Equi(), 1.5f);
  EXPECT_EQ(lens.Size(), 65);
  EXPECT_EQ(lens.Eye(), "");  // reading an attribute does not create it
  // Attributes differ here from child elements, which a read does create.
  EXPECT_FALSE(lens.DOMNode().attribute("Eye"));
  job.SetRmtInv("abc");
  job.SetOrigInv(7);
  lens.SetMfr("x");
  // Looks at the stored text itself: 1.5 is written without trailing zeros. The std::string makes
  // the comparison one of contents, not of pointers.
  EXPECT_EQ(job.DOMNode().child("Equi").text().get(), std::string("1.5"));
}

TEST(RxPOText, Escapes) {
  const TXMLRxPODocument doc = NewRxPO();
  const TXMLJob job = doc.RxPO().Job().Add();
  // Quotes are escaped in element text as well as in attributes, and characters outside ASCII
  // become decimal references, ë giving 235 and the euro sign 8364. The tab is written as a
  // reference too.
  job.Patient().SetName("A&B <\"x\"> Zoë €\tend");
  job.Frame().Box().SetA("5\"0");
  EXPECT_EQ(text(doc),
            "<RxPO>\r\n"
            "  <Job>\r\n"
            "    <Patient>\r\n"
            "      <Name>A&amp;B &lt;&quot;x&quot;&gt; Zo&#235; &#8364;&#9;end</Name>\r\n"
            "    </Patient>\r\n"
            "    <Frame>\r\n"
            "      <Box A=\"5&quot;0\"/>\r\n"
            "    </Frame>\r\n"
            "  </Job>\r\n"
            "</RxPO>\r\n");
  // A byte that is not UTF-8 is read as Windows-1252; control characters are left out.
  EXPECT_EQ(xmlescaped("a\x80" "b\x01" "c\n"), "a&#8364;bc&#10;");
}

}  // namespace
