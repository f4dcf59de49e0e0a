// TREreferenceSample.h - the client data the path tests bind on.
#pragma once

class TREinstanceComplex;

/// Fills a record of type "SampleClient" (TREsampleClient): Name "LAB", Peer/Host "h1", and
/// three routes with the hosts "a", "b" and "c".
void fillReferenceSample(TREinstanceComplex& client);
