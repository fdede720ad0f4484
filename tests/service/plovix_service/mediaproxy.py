"""A road to the media server through the service, on which a test holds
back the clients' requests of one kind until it lets them go: a race of the
server's (a feed that leaves between its announcement and a subscription
to it) made certain. A client that takes `ws://HOST:PORT/_media/janus` as
its media server's address talks to Janus through it."""

import asyncio
import json

import aiohttp
from aiohttp import web


class Holds:
    """The requests held back: those whose body matches the rule."""

    def __init__(self):
        self.rule = None
        self.held = []  # (server socket, text), oldest first

    def matches(self, text):
        if not self.rule:
            return False
        try:
            message = json.loads(text)
        except ValueError:
            return False
        body = message.get("body") if isinstance(message, dict) else None
        return (message.get("janus") == "message" and isinstance(body, dict)
                and all(body.get(key) == value for key, value in self.rule.items()))

    async def release(self):
        held, self.held = self.held, []
        for server, text in held:
            if not server.closed:
                await server.send_str(text)
        return len(held)


def routes(state):
    holds = Holds()
    table = web.RouteTableDef()

    @table.get("/_media/janus")
    async def road(request):
        media = state.store.get("media")
        url = media.url if media is not None else ""
        if not url:
            return web.json_response({"error": "no media server"}, status=409)
        client = web.WebSocketResponse(protocols=("janus-protocol",), heartbeat=None, max_msg_size=0)
        await client.prepare(request)
        async with aiohttp.ClientSession() as session:
            try:
                server = await session.ws_connect(url, protocols=("janus-protocol",), heartbeat=None, max_msg_size=0)
            except (aiohttp.ClientError, OSError):
                await client.close()
                return client

            async def answers():
                async for message in server:
                    if message.type == aiohttp.WSMsgType.TEXT and not client.closed:
                        await client.send_str(message.data)
                await client.close()

            down = asyncio.ensure_future(answers())
            try:
                async for message in client:
                    if message.type != aiohttp.WSMsgType.TEXT:
                        continue
                    if holds.matches(message.data):
                        holds.held.append((server, message.data))
                    elif not server.closed:
                        await server.send_str(message.data)
            finally:
                down.cancel()
                await server.close()
        return client

    # {"request": "update"} (or {"request": "join", "ptype": "subscriber"}): the requests whose body holds
    # these values wait from now on; {} holds nothing more.
    @table.post("/_control/media/hold")
    async def hold(request):
        try:
            rule = await request.json()
        except ValueError:
            rule = {}
        holds.rule = rule if isinstance(rule, dict) and rule else None
        return web.json_response({"held": len(holds.held)})

    @table.get("/_control/media/held")
    async def held(_request):
        return web.json_response({"held": len(holds.held)})

    # Sends every request held so far on to the server.
    @table.post("/_control/media/release")
    async def release(_request):
        return web.json_response({"released": await holds.release()})

    return table
