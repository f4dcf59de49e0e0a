"""The dashboard measure's reference (bench/service/dashboard_reference.py) against kova's own
dashboard.html: the same bytes but for the form token, over the browser suites' seeded site with
more entries whose values need escaping. The measure checks the same before its load, so a change
to the page's markup that the reference does not follow shows here, not first in a benchmark
run. No timing: one page of each.

    python3 test_dashboard_reference.py --installation <installation tree> [unittest options]
"""

import copy
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "pages", "browser"))
sys.path.insert(0, os.path.join(SOURCE, "bench", "service"))
import kova_site  # noqa: E402
import measure_dashboard  # noqa: E402

# Values the page must escape, or carry as UTF-8 of two, three and four bytes; each goes into
# the first column (also the Delete button's hidden EntryName) and into another column.
ODD_SERVER = 'Tom & "Jerry\'s" <b>Lab</b>'
ODD_CLIENT = "Zürich Süd – 東京 🏥 'q'"
ODD_HOST = "host<1>&\"2\""
ODD_ROUTE_PARTY = "party \"α\" & 'β' > <γ>"


def odd_entries(site):
    """A KovaSite prepare step: a third server and client named ODD_SERVER and ODD_CLIENT, the
    server acknowledging after KOVA MS (the other column of two texts), the client delivering to
    ODD_HOST, and the receiver route "Second" from ODD_ROUTE_PARTY."""
    taken = [site.port, site.kovams_port, site.server_port, site.second_server_port, site.client_port,
             site.second_client_port]

    def change(configuration):
        servers = configuration.find("ServerList")
        server = copy.deepcopy(servers.find("Server"))
        server.set("Name", ODD_SERVER)
        server.set("Port", str(kova_site.free_port(taken)))
        server.set("Route", "Second")
        server.set("WaitForAckFromKOVAMS", "true")
        servers.append(server)
        clients = configuration.find("ClientList")
        client = copy.deepcopy(clients.find("Client"))
        client.set("Name", ODD_CLIENT)
        client.set("HostAddress", ODD_HOST)
        clients.append(client)
        for route in configuration.find("KovaMs/Receiver").findall("ReceiverRoute"):
            if route.get("CpaName") == "Second":
                route.set("SenderPartyId", ODD_ROUTE_PARTY)
    kova_site.change_configuration(site, change)


class DashboardReferenceTest(kova_site.SiteTest):

    @staticmethod
    def make_site():
        return kova_site.KovaSite(prepare=odd_entries)

    def test_the_reference_draws_kovas_dashboard_byte_for_byte_but_for_the_form_token(self):
        _, page = measure_dashboard.session(self.site.port)
        # The odd values reached the page as the reference must write them too: a name in its
        # row's first cell and its Delete button's EntryName, the seeded client's name also in
        # its receiver route's row.
        for shown, times in (("Tom &amp; &quot;Jerry&apos;s&quot; &lt;b&gt;Lab&lt;/b&gt;", 2),
                             ("Zürich Süd – 東京 🏥 &apos;q&apos;", 2),
                             ("host&lt;1&gt;&amp;&quot;2&quot;", 1),
                             ("party &quot;α&quot; &amp; &apos;β&apos; &gt; &lt;γ&gt;", 1),
                             ("&lt;i&gt;x&lt;/i&gt;&amp;", 3)):
            with self.subTest(shown=shown):
                self.assertEqual(page.count((">%s<" % shown).encode()) + page.count(
                    ('value="%s"' % shown).encode()), times)
        self.assertEqual(page.count(b'<tr class="row">'), 3 + 3 + 2 + 2)
        with measure_dashboard.Reference(self.site.path("Configuration.xml")) as reference:
            try:
                measure_dashboard.same_page(page, reference)
                difference = None
            except RuntimeError as error:
                difference = str(error)
        if difference:
            self.fail(difference)


if __name__ == "__main__":
    kova_site.main()
